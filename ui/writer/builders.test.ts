import { describe, expect, it } from "vitest";
import type { PracticeSet, SetQuestion } from "../model/set";
import { validatePracticeSet } from "../model/validate";
import {
  buildEmailDiscussionSet,
  buildListeningSet,
  buildReadingSet,
  buildSectionSets,
  buildSentenceSet,
  generationStamp,
  replySentence,
  shuffleChunks,
  type FinishedPart,
} from "./builders";
import {
  buildQuestionToItem,
  readingSetToDrafts,
  restoreBlanks,
  scriptToTurns,
  writingSetsToDraft,
} from "./converters";
import { measureDraft } from "./draftMeasures";
import type { DraftQuestion, ListeningItem, ReadingDraft, SetUnit, WritingDraft } from "./drafts";
import { emptyWritingDraft } from "./drafts";
import { listeningSetMeasures, readingSetMeasures, speakingMeasures, writingMeasures, type Measure } from "./measures";
import { measureSets } from "./draftMeasures";
import { listeningLowerDraft, listeningRouterDraft, listeningUpperDraft } from "./fixtures/listeningDrafts";
import { readingLowerDraft, readingRouterDraft, readingUpperDraft } from "./fixtures/readingDrafts";
import { speakingDraft, writingDraft } from "./fixtures/taskDrafts";
import { pickVoices } from "./pipeline/passageAudio";

/** What people and the writer see of a Measure; key spreads change with the builders' key rotation. */
function seen(measures: Measure[]) {
  return measures
    .filter((m) => !(m.unit === "SECTION" && (m.criterion === "R8" || m.criterion === "L6")))
    .map(({ criterion, unit, module, ok, value }) => ({ criterion, unit, module, ok, value }));
}

const audioName = (n: number) => `aud-${n.toString(16).padStart(32, "0")}.mp3`;

const readingParts = [
  { module: "router" as const, reading: readingRouterDraft },
  { module: "lower" as const, reading: readingLowerDraft },
  { module: "upper" as const, reading: readingUpperDraft },
];
const listeningParts = [
  { module: "router" as const, listening: listeningRouterDraft, audio: listeningRouterDraft.map((_, i) => audioName(i)) },
  { module: "lower" as const, listening: listeningLowerDraft },
  { module: "upper" as const, listening: listeningUpperDraft },
];

const sections: [string, FinishedPart[], Measure[]][] = [
  ["reading", readingParts, readingSetMeasures(readingParts)],
  ["listening", listeningParts, listeningSetMeasures(listeningParts)],
  ["writing", [{ writing: writingDraft }], writingMeasures(writingDraft)],
  ["speaking", [{ speaking: speakingDraft, audio: [audioName(1), audioName(2)] }], speakingMeasures(speakingDraft)],
];

describe("complete drafts through builders, validator and converters", () => {
  it.each([
    ["reading", "router", readingRouterDraft],
    ["reading", "lower", readingLowerDraft],
    ["reading", "upper", readingUpperDraft],
    ["listening", "router", listeningRouterDraft],
    ["listening", "lower", listeningLowerDraft],
    ["listening", "upper", listeningUpperDraft],
    ["writing", "router", writingDraft],
    ["speaking", "router", speakingDraft],
  ] as const)("the %s %s draft passes every format measure", (section, module, draft) => {
    const failed = measureDraft(section, draft, module).filter((m) => !m.ok);
    expect(failed).toEqual([]);
  });

  it.each(sections)("%s: the built sets validate and read back to the same measures", (section, parts, draftMeasures) => {
    const built = buildSectionSets(section, parts, "2026-03-01 09:30");
    for (const { test, units } of built) {
      const { errors, test: valid } = validatePracticeSet(test);
      expect(errors).toEqual([]);
      // The validator's normal form is the builder's own output.
      expect(valid).toEqual(test);
      expect(units).toHaveLength(test.passages.length);
    }
    const back = measureSets(
      section,
      built.map((b) => b.test),
      built.map((b) => b.units),
    );
    expect(seen(back)).toEqual(seen(draftMeasures));
    // Rotated keys spread over A-D even where the drafts' keys did not.
    expect(back.filter((m) => m.unit === "SECTION" && !m.ok)).toEqual([]);
  });

  it("titles the sets with the stamp and the drafts' titles", () => {
    const titles = (section: string, parts: FinishedPart[]) => buildSectionSets(section, parts, "2026-03-01 09:30").map((b) => b.test.title);
    expect(titles("reading", sections[0][1])).toEqual(["Reading 2026-03-01 09:30"]);
    expect(titles("writing", [{ writing: writingDraft }])).toEqual([
      "Writing: Build a Sentence 2026-03-01 09:30",
      "Writing: Missed field trip / Homework in schools",
    ]);
    expect(titles("writing", [{ writing: emptyWritingDraft() }])[1]).toBe("Writing: Email / Discussion");
    expect(titles("speaking", [{ speaking: speakingDraft }])).toEqual(["Speaking: Library welcome / Study habits"]);
    expect(generationStamp(new Date(Date.UTC(2026, 2, 1, 9, 30, 59)))).toBe("2026-03-01 09:30");
  });
});

function mcq(prompt: string, answer = "A"): DraftQuestion {
  return { prompt, options: ["one", "two", "three", "four"], answer };
}

const paragraph = (topic: string) => ({
  title: "",
  paragraph: `${topic} is a topic. It has many words that are long enough to make blanks in every other word here, and the sentence goes on.`,
});

describe("set builders", () => {
  it("numbers blanks and questions through the modules", () => {
    const module = (topic: string): ReadingDraft => ({
      completeWords: [paragraph(topic)],
      daily: [{ title: "", genre: "", text: "A text.", questions: [mcq("Q1"), mcq("Q2")] }],
      academic: [],
    });
    const { test, units } = buildReadingSet(
      [
        { module: "router", draft: module("Rain") },
        { module: "lower", draft: module("Snow") },
      ],
      "T",
    );
    const numbers = test.passages.map((p) => p.groups[0].questions.map((q) => q.number));
    expect(numbers).toEqual([[1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [11, 12], [13, 14, 15, 16, 17, 18, 19, 20, 21, 22], [23, 24]]);
    expect(test.passages[0]).toMatchObject({ title: "Complete the Words", module: "router" });
    expect(test.passages[0].groups[0]).toMatchObject({ type: "cword", instructions: "Fill in the missing letters in the paragraph." });
    expect(test.passages[1].title).toBe("Read in Daily Life");
    expect(units.map((u) => u.task)).toEqual(["cword", "daily", "cword", "daily"]);
    expect(units[1]).toEqual({ task: "daily", module: "router" });
  });

  it("rotates keys across texts with the running count as offset", () => {
    const draft: ReadingDraft = {
      completeWords: [],
      daily: [
        { title: "Bus", genre: "Notice", text: "t", questions: [mcq("a"), mcq("b")] },
        { title: "Menu", genre: "", text: "t", questions: [mcq("c"), mcq("d"), mcq("e")] },
      ],
      academic: [],
    };
    const { test, units } = buildReadingSet([{ module: "router", draft }], "T");
    expect(test.passages.flatMap((p) => p.groups[0].questions.map((q) => q.answer[0]))).toEqual(["A", "B", "C", "D", "A"]);
    expect(test.passages.map((p) => p.title)).toEqual(["Bus (Notice)", "Menu"]);
    expect(units[0].genre).toBe("Notice");
    expect(units[1]).not.toHaveProperty("genre");
  });

  it("stores listening items in task order with the audio in that order", () => {
    const item = (task: ListeningItem["task"]): ListeningItem => ({
      task,
      title: "",
      speakers: { A: { role: "", gender: "female" } },
      turns: [{ speaker: "A", text: `${task} line` }],
      questions: [mcq("Q")],
    });
    const { test } = buildListeningSet([{ module: "router", draft: [item("lecture"), item("response"), item("conversation")], audio: [audioName(1), audioName(2)] }], "L");
    expect(test.passages.map((p) => [p.title, p.body, p.audio])).toEqual([
      ["response", "A: response line", audioName(1)],
      ["conversation", "A: conversation line", audioName(2)],
      ["lecture", "A: lecture line", undefined],
    ]);
    expect(test.passages[2]).not.toHaveProperty("audio");
  });

  it("orders chunks by the fixed keys and never shows the reply's chunks to place in order first", () => {
    expect(shuffleChunks(["a", "b", "c", "d"], 4)).toEqual(["c", "d", "a", "b"]);
    // With 5 chunks every key is (5i + 2) mod 5 = 2: the order would be the reply's own, so the first chunk moves to the end.
    expect(shuffleChunks(["a", "b", "c", "d", "e"], 5)).toEqual(["b", "c", "d", "e", "a"]);
  });

  it.each([
    [["can you tell me", "where", "it is"], "Can you tell me where it is?"],
    [["the", "bus", "was", "late"], "The bus was late."],
    [["doors", "open", "at", "nine"], "Doors open at nine."],
  ])("replySentence(%j)", (chunks, sentence) => {
    expect(replySentence(chunks)).toBe(sentence);
  });

  it("writes a frame only when some chunks are given and some are to place", () => {
    const draft: WritingDraft = {
      ...emptyWritingDraft(),
      build: [
        { context: "Hi.", chunks: ["can", "you", "help", "me", "today"], distractor: "", given: [0, 9] },
        { context: "Hi.", chunks: ["we", "can", "go", "now"], distractor: "went" },
      ],
    };
    const questions = buildSentenceSet(draft, "W").test.passages[0].groups[0].questions;
    expect(questions[0].frame).toBe("Can ___ ___ ___ ___");
    expect(questions[0].options?.map((o) => o.text)).toEqual(["me", "today", "you", "help"]);
    expect(questions[1]).not.toHaveProperty("frame");
    expect(questions[1].options?.map((o) => o.text)).toContain("went");
    expect(questions[1].answer).toEqual(["We can go now."]);
  });

  it("leaves out the subject paragraph of an email without one", () => {
    const draft = { ...writingDraft, email: { ...writingDraft.email, subject: "", sample: "" } };
    const [email] = buildEmailDiscussionSet(draft, "W").test.passages;
    expect(email.body).not.toContain("Subject:");
    expect(email).not.toHaveProperty("sample");
    expect(email.body?.split("\n\n").slice(1, 3)).toEqual(["To: Professor Alvarez", "In your email, do the following:"]);
  });
});

describe("set-to-draft converters", () => {
  it("restores a Complete the Words paragraph; a marker without its question leaves nothing", () => {
    const { body, questions } = { body: "Start. A [[11]] and [[12]] end [[13]].", questions: [] };
    const passage = {
      body,
      groups: [
        {
          type: "cword" as const,
          questions: [
            { number: 11, prompt: "wo", answer: ["rd", "word"] },
            { number: 12, prompt: "tw", answer: ["o"] },
          ] as SetQuestion[],
        },
      ],
      ...questions,
    };
    expect(restoreBlanks(passage)).toBe("Start. A word and two end .");
  });

  it("drops only the first genre suffix from a daily title", () => {
    const set: PracticeSet = {
      title: "R",
      kind: "reading",
      passages: [{ title: "Bus notice (Notice) (Notice)", body: "t", groups: [{ type: "mcq", questions: [] }] }],
    };
    const [draft] = readingSetToDrafts(set, [{ task: "daily", genre: "Notice" }]);
    expect(draft.reading.daily[0]).toMatchObject({ title: "Bus notice (Notice)", genre: "Notice" });
    expect(draft.module).toBeUndefined();
  });

  it("reads a script back turn by turn; an unknown role goes to the first speaker whole", () => {
    const speakers = { A: { role: "Student", gender: "male" as const }, B: { role: "Advisor", gender: "female" as const } };
    const script = "Student: Hi.\n\nAdvisor:  Hello there. \nStudent: I need help.\nAdvisor: With what?\nStudent: A form.\nAdvisor: Sure.";
    const turns = scriptToTurns(script, speakers);
    expect(turns.map((t) => t.speaker)).toEqual(["A", "B", "A", "B", "A", "B"]);
    expect(turns[1].text).toBe("Hello there.");
    expect(scriptToTurns("Narrator: Later that day.", speakers)).toEqual([{ speaker: "A", text: "Narrator: Later that day." }]);
    expect(scriptToTurns("Any line", {})).toEqual([{ speaker: "A", text: "Any line" }]);
  });

  it("keeps two speakers with one role apart from the draft through the stored set to the audio", () => {
    const conversation = listeningRouterDraft.find((item) => item.task === "conversation")!;
    const students: ListeningItem = {
      ...conversation,
      speakers: { A: { role: "Student", gender: "female" }, B: { role: "Student", gender: "male" } },
    };
    const l2l5 = (measures: Measure[]) => seen(measures).filter((m) => (m.criterion === "L2" || m.criterion === "L5") && m.unit !== "SECTION");
    const drafted = l2l5(measureDraft("listening", [students], "router"));
    expect(drafted.map((m) => [m.criterion, m.ok])).toEqual([
      ["L2", true],
      ["L5", true],
    ]);
    const { test, units } = buildListeningSet([{ module: "router", draft: [students] }], "Listening");
    expect(test.passages[0].body?.split("\n").map((line) => line.split(":")[0])).toEqual(
      students.turns.map((t) => (t.speaker === "A" ? "Student A" : "Student B")),
    );
    expect(units[0].speakers).toEqual({ A: { role: "Student A", gender: "female" }, B: { role: "Student B", gender: "male" } });
    expect(l2l5(measureSets("listening", [test], [units]))).toEqual(drafted);
    const turns = scriptToTurns(test.passages[0].body ?? "", units[0].speakers ?? {});
    const voices = pickVoices(units[0].speakers ?? {});
    expect(new Set(turns.map((t) => voices[t.speaker])).size).toBe(2);
  });

  it("reads a stored script whose lines name a shared role bare as it always did", () => {
    const speakers = { A: { role: "Student", gender: "female" as const }, B: { role: "Student", gender: "male" as const } };
    expect(scriptToTurns("Student: Hi.\nStudent A: Hello.\nStudent B: Bye.", speakers).map((t) => t.speaker)).toEqual(["B", "A", "B"]);
  });

  const options = (...texts: string[]) => texts.map((text, i) => ({ key: String(i + 1), text }));

  it("splits a Build a Sentence answer back into its chunks, given chunks and extra chunk", () => {
    const question = {
      number: 1,
      prompt: "When is it open?",
      options: options("when", "does", "the library opens", "can you", "tell me"),
      answer: ["Can you tell me when the library opens?"],
    };
    expect(buildQuestionToItem(question)).toEqual({
      context: "When is it open?",
      chunks: ["can you", "tell me", "when", "the library opens"],
      distractor: "does",
    });
    const framed = { ...question, options: options("when", "does", "the library opens", "tell me"), frame: "Can you ___ ___ ___" };
    expect(buildQuestionToItem(framed)).toEqual({
      context: "When is it open?",
      chunks: ["Can you", "tell me", "when", "the library opens"],
      distractor: "does",
      given: [0],
    });
  });

  it("uses an option once and leaves words no chunk continues", () => {
    const question = { number: 1, options: options("the", "cat", "dog"), answer: ["The cat saw the dog."] };
    expect(buildQuestionToItem(question)).toEqual({ context: "", chunks: ["the", "cat"], distractor: "dog" });
  });

  it("reads a discussion whose professor asks no question as an empty question", () => {
    const draft = { ...writingDraft, discussion: { ...writingDraft.discussion, professor: "Tell us what you think." } };
    const { test, units } = buildEmailDiscussionSet(draft, "W");
    const back = writingSetsToDraft([test], [units]);
    expect(back.discussion).toMatchObject({ course: "education policy", professor: "Tell us what you think.", question: "" });
    // The email passage carries its fixed title; the draft's title lives in the set title.
    expect(back.email).toEqual({ ...writingDraft.email, title: "Write an Email" });
  });

  it("skips passages without a unit and units of another task", () => {
    const units: SetUnit[] = [{ task: "email" }];
    const { test } = buildEmailDiscussionSet(writingDraft, "W");
    const back = writingSetsToDraft([test], [units]);
    expect(back.discussion.professor).toBe("");
    expect(measureSets("listening", [test], [[{ task: "email" }, { task: "discussion" }]])).toEqual(
      listeningSetMeasures([]),
    );
  });
});
