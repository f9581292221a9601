import { describe, expect, it } from "vitest";
import { criteriaCatalog, criteriaForSection } from "./criteria";
import type { DraftQuestion, ListeningItem, ReadingDraft } from "./drafts";
import { measureDraft } from "./draftMeasures";
import {
  academicMeasures,
  dailyTextMeasures,
  fixesByUnit,
  keySpreadMeasure,
  listeningSetMeasures,
  optionMeasures,
  readingModuleMeasures,
  type Measure,
} from "./measures";
import { listeningRouterDraft } from "./fixtures/listeningDrafts";
import { readingRouterDraft } from "./fixtures/readingDrafts";
import {
  buildVerificationReport,
  overallVerificationStatus,
  readVerificationReport,
  restateVerificationReport,
  type ReportInput,
} from "./verificationReport";
import { properNounsIn, questionType, splitSentences } from "./textHelpers";

const words = (n: number, word = "word") => Array.from({ length: n }, () => word).join(" ");
const q = (prompt: string, answer = "A"): DraftQuestion => ({ prompt, options: ["one", "two", "three", "four"], answer });

describe("the catalogue", () => {
  it("holds 41 criteria in order, with no S2", () => {
    expect(criteriaCatalog).toHaveLength(41);
    expect(criteriaCatalog.map((c) => c.id).slice(0, 3)).toEqual(["R0", "R1", "R2"]);
    expect(criteriaCatalog.some((c) => c.id === "S2")).toBe(false);
    expect(criteriaForSection("speaking").map((c) => c.id)).toEqual(["S0", "S1", "S3", "J1", "J2", "J3", "J5", "J9", "J10", "J13", "J14"]);
  });
});

describe("text helpers", () => {
  it.each([
    ["Which word most nearly means \"fast\"?", "vocabulary"],
    ["All of the following are true EXCEPT", "negative"],
    ["Why does the professor mention a kitchen?", "purpose"],
    ["How does paragraph 2 relate to paragraph 1?", "relation"],
    ["What is the talk mainly about?", "main"],
    ["What will the man probably do next?", "next"],
    ["What can be inferred about the coral?", "inference"],
    ["According to the passage, what do bees eat?", "detail"],
    ["Which is not mentioned?", "detail"],
  ])("questionType(%s) = %s", (stem, type) => {
    expect(questionType(stem)).toBe(type);
  });

  it("splits sentences before capitals, digits and opening quotes", () => {
    expect(splitSentences('He left. "Wait," she said! 3 more came? (Yes.) ok. no split')).toEqual([
      "He left.",
      '"Wait," she said!',
      "3 more came?",
      "(Yes.) ok. no split",
    ]);
    expect(properNounsIn("Maria met Ben in Paris. Then they left")).toEqual(["Ben", "Paris"]);
  });
});

describe("reading measures", () => {
  it("asks a daily text for its planned count even when its length suits the count it has", () => {
    const text = { title: "t", genre: "Notice", text: words(60), questions: [q("a?"), q("b?")] };
    const [r5] = dailyTextMeasures(text, "D2", "router", 3);
    expect(r5).toMatchObject({ criterion: "R5", unit: "D2", ok: false, value: "60단어 · 2문항", fix: "this text needs 3 questions (now 2)" });
  });

  it("gives an academic passage under 20 words no readability measure", () => {
    const measures = academicMeasures({ title: "", text: words(12), questions: [] }, "A1", "router");
    expect(measures.map((m) => m.criterion)).toEqual(["R6", "R7"]);
    expect(measures[0]).toMatchObject({ ok: false, value: "12단어 · 1문단 · 0문항 · 제목 없음" });
    expect(measures[0].fix).toBe(
      "write 170-230 words (now 12); write 3 paragraphs separated by a blank line (now 1); give the passage a title; write exactly 5 questions (now 0)",
    );
  });

  it("reports a paragraph whose blanks reach the last sentence and one with names, digits and dialogue", () => {
    const draft: ReadingDraft = {
      completeWords: [
        { title: "", paragraph: `Opening sentence here. ${words(12)}. ${words(12, "last")}.` },
        { title: "", paragraph: `Opening sentence here. Anna met Ben, Carl and Dora in 1990. ${words(60)}.\nTom: "hello" there.` },
      ],
      daily: [],
      academic: [],
    };
    const byUnit = (unit: string, criterion: string) => readingModuleMeasures(draft, "upper").find((m) => m.unit === unit && m.criterion === criterion);
    expect(byUnit("C1", "R2")).toMatchObject({ ok: false, value: "빈칸 10개 · 마지막 문장까지 지워짐" });
    expect(byUnit("C2", "R3")).toMatchObject({
      ok: false,
      value: "고유명사 3 · 숫자 있음 · 대화·인용 있음",
      fix: "use at most 2 names after the first sentence (now: Ben, Carl, Dora); write no numbers in digits; no dialogue or quotations",
    });
    expect(readingModuleMeasures(draft, "upper")[0]).toMatchObject({
      criterion: "R0",
      unit: "MODULE",
      ok: false,
      value: "단어 완성 2 · 일상 0 · 학술 0",
      fix: "this module needs 1 Complete the Words paragraph, 0 Daily Life texts and 1 academic passage(s)",
    });
  });

  it("checks option shape and names the key that stands out", () => {
    const measures = optionMeasures("R8", "A1", [
      q("fine?"),
      { prompt: "", options: ["a", "b", "c"], answer: "D" },
      { prompt: "long?", options: ["the key is much longer here", "no", "maybe", "never"], answer: "A" },
    ]);
    expect(measures.map((m) => [m.unit, m.ok, m.value])).toEqual([
      ["A1.1", true, "4지 1정답"],
      ["A1.2", false, "선택지가 3개입니다 (4개여야 함). 정답 번호가 범위를 벗어났습니다. 문항이 비어 있습니다."],
      ["A1.3", false, "정답이 길이로 드러남"],
    ]);
    expect(measures[2].fix).toBe("the key is much longer than every distractor; balance the option lengths");
  });

  it.each([
    ["seven questions all keyed A", Array(7).fill("A"), true, undefined],
    ["eight with four keyed B", ["B", "B", "B", "B", "A", "C", "D", "A"], false, "the key is B in 4 of 8 items; spread the keys over A-D"],
  ])("key spread: %s", (_, keys, ok, fix) => {
    const m = keySpreadMeasure("R8", keys.map((k) => q("x", k)));
    expect(m.ok).toBe(ok);
    expect(m.fix).toBe(fix);
  });
});

describe("listening measures", () => {
  const lecture = (wordCount: number, firstStem: string): ListeningItem => ({
    task: "lecture",
    title: "",
    speakers: { A: { role: "Professor", gender: "male" } },
    turns: [{ speaker: "A", text: `${words(wordCount)}.` }],
    questions: [q(firstStem), q("Why does the professor mention bees?"), q("What is said?"), q("What is said next?")],
  });

  it("accepts a lecture of 165 words while its fix still asks for 175-250", () => {
    const measureOf = (item: ListeningItem) => listeningSetMeasures([{ module: "upper", listening: [item] }]).find((m) => m.criterion === "L4");
    expect(measureOf(lecture(165, "What is the talk mainly about?"))?.ok).toBe(true);
    expect(measureOf(lecture(165, "What is said first?"))).toMatchObject({
      ok: false,
      fix: "question 1 asks for the main topic (What is the talk mainly about?)",
    });
    expect(measureOf(lecture(150, "What is said first?"))?.fix).toBe(
      "175-250 words (now 150); question 1 asks for the main topic (What is the talk mainly about?)",
    );
  });

  it("fails a conversation without genders while the set's share counts them as female", () => {
    const conversation: ListeningItem = {
      task: "conversation",
      title: "",
      speakers: { A: { role: "Woman" }, B: { role: "Man" } },
      turns: [
        { speaker: "A", text: "Hi." },
        { speaker: "B", text: "Hello." },
      ],
      questions: [],
    };
    const measures = listeningSetMeasures([{ module: "lower", listening: [conversation] }]);
    const l5 = measures.filter((m) => m.criterion === "L5");
    expect(l5).toEqual([
      { criterion: "L5", unit: "SECTION", ok: false, value: "여성 2/2", fix: "2 of 2 speakers are female; keep the share between 30% and 70%" },
      { criterion: "L5", unit: "L1", ok: false, value: "성별이 한쪽", fix: "a conversation has one female and one male speaker", module: "lower" },
    ]);
  });

  it("judges one module's draft without the set's composition and key spread", () => {
    const measures = measureDraft("listening", listeningRouterDraft, "router");
    const section = measures.filter((m) => m.unit === "SECTION").map((m) => m.criterion);
    expect(section).toEqual(["L5"]);
    expect(measures[0]).toMatchObject({ criterion: "L0", unit: "MODULE", module: "router", value: "응답 8 · 대화 2 · 공지 2 · 강의 1" });
  });

  it("never throws on an item of another task and reads it for its options only", () => {
    const odd = { task: "podcast", title: "", speakers: {}, turns: [], questions: [q("x")] } as unknown as ListeningItem;
    const measures = listeningSetMeasures([{ module: "router", listening: [odd] }]);
    expect(measures.filter((m) => m.unit.startsWith("L1")).map((m) => m.criterion)).toEqual(["L6"]);
  });
});

describe("writing and speaking measures", () => {
  it("lists every failing part of an empty writing draft and leaves fixes to units", () => {
    const measures = measureDraft("writing", { build: [{ context: "", chunks: ["a", "A"], distractor: "a" }], email: { title: "", to: "", subject: "", situation: "", tasks: [], sample: "" }, discussion: { title: "", course: "", professor: "", question: "", student1: { name: "Sam", post: "" }, student2: { name: "sam", post: "" }, sample: "" } });
    expect(measures.find((m) => m.unit === "W1")?.fix).toBe(
      "give the other speaker's line; the reply has 4-12 words (now 2); 4-7 chunks to place (now 2); the distractor repeats a chunk; two chunks are the same",
    );
    expect(measures.find((m) => m.unit === "DISCUSSION")?.value).toBe("교수 0단어 · 학생 0·0단어 · 과목 없음");
    expect(measures.find((m) => m.unit === "EMAIL")?.value).toBe("상황 0단어 · 할 일 0 · 받는 사람 없음 · 제목 없음");
    expect([...fixesByUnit(measures).keys()]).toEqual(["W1", "EMAIL", "DISCUSSION"]);
  });

  it("finds long words, names and a shrinking order in Listen and Repeat", () => {
    const sentences = [
      "Please take a seat near the back of this room today.",
      "The responsibility belongs to us.",
      "Look up.",
      "Meet Daniel.",
      "Sit down now.",
      "We go.",
      "Go.",
    ];
    const [, s1] = measureDraft("speaking", { repeat: { title: "", setting: "", sentences }, interview: { title: "", intro: "", questions: [], samples: [] } });
    expect(s1.fix).toContain("the first two sentences are shorter than the last two");
    expect(s1.fix).toContain("no word of more than five syllables (responsibility)");
    expect(s1.fix).toContain("no proper nouns (Daniel)");
  });
});

describe("verification report", () => {
  const writer = { provider: "claude-cli", model: "m", company: "Anthropic" };
  const input = (over: Partial<ReportInput>): ReportInput => ({
    section: "reading",
    measures: readingModuleMeasures(readingRouterDraft, "router").map((m): Measure => ({ ...m, module: "router" })),
    waiting: null,
    audioPending: false,
    edited: false,
    writer,
    checker: null,
    checkedAt: "2026-03-01T09:30:00.000Z",
    units: [],
    rounds: 1,
    ...over,
  });

  it("keeps every AI criterion unchecked while the checker is missing", () => {
    const report = buildVerificationReport(input({ waiting: "두 번째 검증 AI를 고르지 않았습니다." }));
    expect(report.status).toBe("pending");
    expect(report.reasons).toEqual(["두 번째 검증 AI를 고르지 않았습니다."]);
    const ai = report.criteria.filter((c) => /^[JK]/.test(c.id));
    expect(ai.every((c) => c.ok === null && c.value === "미검사")).toBe(true);
    expect(report.criteria.find((c) => c.id === "R1")).toMatchObject({ ok: true, value: "87단어 · 5문장", units: 1 });
    expect(report.criteria.find((c) => c.id === "R8")).toMatchObject({ ok: true, value: "10개 단위 통과" });
    expect(report.criteria.find((c) => c.id === "R0")).toMatchObject({ ok: true, units: 1 });
    expect(report.passed).toBe(9);
    expect(report.total).toBe(criteriaForSection("reading").length);
    expect(report).not.toHaveProperty("audioPending");
  });

  it("names the failed units with their module and gives the reasons in order", () => {
    const failing: Measure = { criterion: "R5", unit: "D1", value: " 12단어 · 2문항 ", ok: false, fix: "x", module: "lower" };
    const report = buildVerificationReport(
      input({ measures: [failing, { criterion: "J1", unit: "MODULE", value: "통과", ok: true }], audioPending: true, edited: true }),
    );
    const r5 = report.criteria.find((c) => c.id === "R5");
    expect(r5).toMatchObject({ ok: false, value: "2단계 하위 D1 12단어 · 2문항", missed: [{ module: "lower", unit: "D1", value: " 12단어 · 2문항 " }] });
    expect(report.status).toBe("unsellable");
    expect(report.reasons).toEqual([
      "일상 지문 길이와 문항 수: 2단계 하위 D1 12단어 · 2문항",
      "음성을 아직 만들지 못한 지문이 있습니다(음성 대기).",
      "편집한 뒤 다시 검사하지 않았습니다.",
    ]);
    expect(report.criteria.find((c) => c.id === "R1")?.value).toBe("해당 없음");
    expect(report).toMatchObject({ audioPending: true, edited: true });
  });

  it("restates a stored report from its criteria and flags", () => {
    const stored = buildVerificationReport(input({ waiting: "두 번째 검증 AI를 쓰지 못했습니다: 시간 초과", audioPending: true }));
    const audioDone = restateVerificationReport({ ...stored, audioPending: undefined, reasons: ["old", ...stored.reasons] });
    expect(audioDone.reasons).toEqual(["두 번째 검증 AI를 쓰지 못했습니다: 시간 초과"]);
    expect(audioDone.status).toBe("pending");
    expect(audioDone).not.toHaveProperty("audioPending");
    const checked = restateVerificationReport({ ...stored, reasons: [], criteria: stored.criteria.map((c) => ({ ...c, ok: c.ok ?? true })) });
    expect(checked.reasons).toEqual(["음성을 아직 만들지 못한 지문이 있습니다(음성 대기)."]);
    const unchecked = restateVerificationReport({ ...stored, reasons: [], audioPending: undefined });
    expect(unchecked.reasons).toEqual(["두 번째 검증 AI의 검사를 마치지 못했습니다."]);
    const all = restateVerificationReport({ ...checked, audioPending: undefined });
    expect(all.status).toBe("sellable");
  });

  it.each<[string, unknown, boolean]>([
    ["a built report", buildVerificationReport(input({})), true],
    ["null", null, false],
    ["a list", [], false],
    ["format 2", { format: 2, status: "sellable", criteria: [] }, false],
    ["a status that is not text", { format: 1, status: 1, criteria: [] }, false],
    ["criteria that are not a list", { format: 1, status: "pending", criteria: {} }, false],
  ])("reads %s", (_, value, accepted) => {
    expect(readVerificationReport(value) !== null).toBe(accepted);
  });

  it("reads a report with odd members leniently, so restating and the overall status never throw", () => {
    const odd = {
      format: 1,
      status: "sellable",
      criteria: [null, 5, { id: 7, name: "이름", ok: "yes", missed: [1, { unit: "D1", value: null, module: "side" }] }, { id: "R1", ok: false, value: "x", name: "n" }],
      reasons: "not a list",
      writer: "me",
      checker: [],
      units: [null, [1, { task: "daily", genre: "Notice" }, { task: 3, genre: 4, module: "side", speakers: "A" }]],
      rounds: "2",
      audioPending: "yes",
      edited: true,
    };
    const report = readVerificationReport(odd);
    expect(report).not.toBeNull();
    if (!report) return;
    expect(report.criteria).toEqual([
      { id: "", name: "이름", target: "", sources: [], ok: null, value: "", units: 0, missed: [{ unit: "D1", value: "" }] },
      { id: "R1", name: "n", target: "", sources: [], ok: false, value: "x", units: 0, missed: [] },
    ]);
    expect(report).toMatchObject({ reasons: [], writer: { provider: "", model: "", company: "" }, checker: null, rounds: 0, edited: true });
    expect(report.units).toEqual([[], [{ task: "daily", genre: "Notice" }, { task: "" }]]);
    expect(report).not.toHaveProperty("audioPending");
    const restated = restateVerificationReport(report);
    expect(restated.status).toBe("unsellable");
    expect(restated.reasons).toEqual(["n: x", "두 번째 검증 AI의 검사를 마치지 못했습니다.", "편집한 뒤 다시 검사하지 않았습니다."]);
    expect(overallVerificationStatus([report, restated])).toBe("unsellable");
  });

  it.each([
    [[], "pending"],
    [["sellable", "pending"], "pending"],
    [["sellable", "sellable"], "sellable"],
    [["pending", "unsellable", "sellable"], "unsellable"],
  ] as const)("overall status of %j is %s", (statuses, overall) => {
    expect(overallVerificationStatus(statuses.map((status) => ({ status })))).toBe(overall);
  });
});
