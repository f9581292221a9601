import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { defaultAiSettings } from "../ai/settings";
import { makeAsker } from "./asker";
import { goldenPromptCases } from "./fixtures/prompts/cases";
import {
  editorPrompt,
  levelSection,
  mcqCountFor,
  proofreaderPrompt,
  solverPrompt,
  taskInstructions,
  verificationLine,
  writePrompt,
  type SectionReport,
} from "./prompts";
import { normalizeListeningDraft, normalizeReadingDraft, normalizeSpeakingDraft, normalizeWritingDraft } from "./replies";

describe("write prompts", () => {
  it.each(goldenPromptCases)("$file matches its golden text line by line", ({ file, section, options, problems }) => {
    const golden = readFileSync(new URL(`./fixtures/prompts/${file}`, import.meta.url), "utf8").replace(/\n$/, "").split("\n");
    const lines = writePrompt(section, options, problems).split("\n");
    lines.forEach((line, i) => expect(`${i + 1}: ${line}`).toBe(`${i + 1}: ${golden[i]}`));
    expect(lines).toHaveLength(golden.length);
  });

  it("has only the format, tasks, level, fairness and reply sections without topics, references or problems", () => {
    const headings = writePrompt("reading", { module: "lower", topics: " ", avoid: [], references: "  " })
      .split("\n")
      .filter((line) => line.startsWith("# "));
    expect(headings).toEqual(["# Official test format", "# What to write", "# Level", "# Reply format"]);
  });

  it("states which tasks a module leaves out", () => {
    expect(taskInstructions("reading", "upper")[1]).toBe("daily: none in this module (an empty list).");
    expect(taskInstructions("reading", "lower")[2]).toBe("academic: none in this module (an empty list).");
    expect(taskInstructions("reading", "lower")[1]).toContain(
      "text 1 has 2 questions and 15-50 words: a sign, a short schedule, a receipt, a menu or a short message; text 2 has 3 questions and 90-150 words.",
    );
    expect(taskInstructions("listening", "router").some((l) => l.startsWith("No other items"))).toBe(false);
    expect(taskInstructions("listening", "upper")).toContain("No other items: no announcement.");
    expect(taskInstructions("listening", "lower")).toContain("No other items: no lecture.");
  });

  it.each([
    ["reading", "router", 10],
    ["reading", "lower", 5],
    ["reading", "upper", 5],
    ["listening", "router", 20],
    ["listening", "lower", 15],
    ["listening", "upper", 15],
    ["writing", "router", 0],
  ] as const)("%s %s holds %i multiple-choice questions", (section, module, n) => {
    expect(mcqCountFor(section, module)).toBe(n);
  });

  it("gives the non-adaptive sections one level paragraph", () => {
    expect(levelSection("speaking")).toBe(levelSection("writing", "upper"));
    expect(levelSection("writing")).toMatch(/^Writing and Speaking are not adaptive/);
  });
});

describe("the writing AI's helper prompts", () => {
  it("writes the solver, editor and proofreader prompts around the items", () => {
    expect(solverPrompt([{ id: "D1.1", show: "Text\nQ" }]).split("\n").slice(2)).toEqual([
      "",
      "### D1.1",
      "Text",
      "Q",
      "",
      'Reply format: {"answers": {"<id>": "<letter or sentence>"}, "unsure": ["<id>"]}',
    ]);
    const editor = editorPrompt(
      [
        { id: "A1.2", show: "Stem", key: "B" },
        { id: "__proto__", show: "Other", key: "C" },
      ],
      { "A1.2": "C" },
      ["A1.2"],
    ).split("\n");
    expect(editor.slice(2, 10)).toEqual(["### A1.2", "Stem", "Key: B", "Solver: C (flagged as ambiguous)", "### __proto__", "Other", "Key: C", "Solver: (no answer)"]);
    expect(proofreaderPrompt([{ id: "EMAIL", show: "To: x" }]).split("\n").at(-1)).toBe('Reply format: {"faults": [{"id": string, "fault": string}]}');
  });

  it("summarises a section's checks in one line", () => {
    const report = {
      total: 20,
      agreed: 18,
      flagged: ["L3.1", "L5.2"],
      proofed: 2,
      reproofed: 0,
      unresolved: [],
      rekeyed: 1,
      refilled: ["L7"],
      dropped: [],
    } as unknown as SectionReport;
    expect(verificationLine(report)).toBe("일치 18/20 · 애매 표시 L3.1, L5.2 · 교정 2 · 정답 고침 1 · 다시 씀 L7");
    expect(verificationLine({ ...report, total: 0, flagged: [], proofed: 0, rekeyed: 0, refilled: [], reproofed: 3, unresolved: ["EMAIL"], dropped: ["W4"] })).toBe(
      "정답 없는 과제: 교정·형식 검토 · 다시 교정 지적 3 · 교정 지적이 남음 EMAIL · 제외 W4",
    );
  });
});

describe("reply normalisers", () => {
  const odd: unknown[] = [null, 3, "text", [], { items: 5, build: "x", repeat: [], completeWords: {} }, { items: [null, 1, { turns: "x", speakers: [], questions: [null] }] }];

  it.each(odd)("never throw on %j", (value) => {
    expect(normalizeReadingDraft(value)).toEqual(expect.objectContaining({ completeWords: expect.any(Array) }));
    expect(Array.isArray(normalizeListeningDraft(value))).toBe(true);
    expect(normalizeWritingDraft(value).discussion.student1.name).toBe("Claire");
    expect(normalizeSpeakingDraft(value).repeat.sentences).toEqual([]);
  });

  it("reads listening items: unknown task, genders, roles and speakers only named in turns", () => {
    const [item] = normalizeListeningDraft({
      items: [
        {
          task: "talk",
          title: " Quiz ",
          speakers: { A: { role: " ", gender: "Male" }, B: { role: "Man", gender: "male" }, ["__proto__"]: { role: "P" } },
          turns: [{ speaker: " A ", text: " Hi " }, { text: "no speaker" }, { speaker: "C", text: "new" }, { speaker: "B", text: "  " }],
          questions: [{ prompt: " Q ", options: [" a ", 1, "c", "d"], answer: " B ", type: "" }],
        },
      ],
    });
    expect(item.task).toBe("conversation");
    expect(item.title).toBe("Quiz");
    expect(item.speakers.A).toEqual({ role: "Speaker A", gender: "female" });
    expect(item.speakers.B).toEqual({ role: "Man", gender: "male" });
    expect(item.speakers.C).toEqual({ role: "Speaker C", gender: "female" });
    expect(Object.hasOwn(item.speakers, "__proto__")).toBe(true);
    expect(Object.getPrototypeOf(item.speakers)).toBe(Object.prototype);
    expect(item.turns).toEqual([
      { speaker: "A", text: "Hi" },
      { speaker: "A", text: "no speaker" },
      { speaker: "C", text: "new" },
    ]);
    expect(item.questions).toEqual([{ id: "", prompt: "Q", options: ["a", "", "c", "d"], answer: "B" }]);
  });

  it("reads writing and speaking replies with defaults", () => {
    const writing = normalizeWritingDraft({
      build: [{ context: " Hi ", chunks: ["a", " ", "b"], distractor: 5, given: [0, "1", 1.5, 2] }, { chunks: "x", given: "0" }],
      email: { tasks: ["one", "", " two "] },
      discussion: { student1: { post: "p" }, student2: { name: " Mia ", post: "q" } },
    });
    expect(writing.build).toEqual([
      { context: "Hi", chunks: ["a", "b"], distractor: "", given: [0, 2] },
      { context: "", chunks: [], distractor: "" },
    ]);
    expect(writing.email.tasks).toEqual(["one", "two"]);
    expect(writing.discussion.student1).toEqual({ name: "Claire", post: "p" });
    expect(writing.discussion.student2).toEqual({ name: "Mia", post: "q" });
    const speaking = normalizeSpeakingDraft({ repeat: { sentences: ["a", "", "b"] }, interview: { questions: ["q", ""], samples: ["", " s "] } });
    expect(speaking.repeat.sentences).toEqual(["a", "b"]);
    expect(speaking.interview).toMatchObject({ questions: ["q"], samples: ["", "s"] });
  });
});

describe("makeAsker", () => {
  const settings = defaultAiSettings();

  it("asks with the job id and returns the reply text", async () => {
    const calls: unknown[] = [];
    const asker = makeAsker({ id: "job-7", signal: new AbortController().signal }, async (...args) => {
      calls.push(args);
      return { text: "{}", model: "m", inputTokens: null, outputTokens: null };
    });
    await expect(asker.ask(settings, "sys", "prompt")).resolves.toBe("{}");
    expect(calls).toEqual([[settings, "sys", "prompt", { job: "job-7" }]]);
  });

  it("stops before asking and after a late reply once the job is cancelled", async () => {
    const controller = new AbortController();
    let asks = 0;
    const asker = makeAsker({ id: "j", signal: controller.signal }, async () => {
      asks++;
      controller.abort();
      return { text: "late", model: "m", inputTokens: null, outputTokens: null };
    });
    await expect(asker.ask(settings, "s", "p")).rejects.toThrow("취소했습니다.");
    await expect(asker.ask(settings, "s", "p")).rejects.toThrow("취소했습니다.");
    expect(asks).toBe(1);
    expect(() => asker.stop()).toThrow("취소했습니다.");
  });
});
