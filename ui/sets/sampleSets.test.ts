import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { sampleAudioFiles } from "./sampleAudioFiles";
import { sampleBuildItems, sampleListeningItems } from "./sampleContent";
import {
  buildAnswerSentence,
  buildSampleSets,
  fnv1a32Hex,
  orderSampleChunks,
  pickSampleVoices,
  sampleAudioItems,
} from "./sampleSets";
import { validatePracticeSet } from "../model/validate";

/** FNV-1a written out again over a list of code values, to check the page's one. */
function fnvOver(units: Iterable<number>): string {
  let hash = 0x811c9dc5n;
  for (const unit of units) hash = ((hash ^ BigInt(unit)) * 0x01000193n) & 0xffffffffn;
  return hash.toString(16).padStart(8, "0");
}
const utf16Units = (text: string) => Array.from({ length: text.length }, (_, i) => text.charCodeAt(i));

describe("audio keys", () => {
  it("hashes UTF-16 code units with 32-bit FNV-1a", () => {
    expect(fnv1a32Hex("")).toBe("811c9dc5");
    expect(fnv1a32Hex("a")).toBe("e40c292c");
    expect(fnv1a32Hex("é")).toBe("6c0b6c44");
    expect(fnv1a32Hex("é")).not.toBe(fnvOver(new TextEncoder().encode("é")));
    expect(fnv1a32Hex("\u{1F600}x")).toBe(fnvOver(utf16Units("\u{1F600}x")));
  });

  it("keys every item by its id and the hash of the compact JSON of model, turns and voices", () => {
    const items = sampleAudioItems();
    expect(items).toHaveLength(35);
    for (const item of items) {
      const turns = item.turns.map((t) => `{"speaker":${JSON.stringify(t.speaker)},"text":${JSON.stringify(t.text)}}`);
      const voices = Object.entries(item.voices).map(([s, v]) => `${JSON.stringify(s)}:${JSON.stringify(v)}`);
      const json = `{"model":"gemini-3.8-flash-tts","turns":[${turns.join(",")}],"voices":{${voices.join(",")}}}`;
      expect(item.key).toMatch(/^[a-z]+-\d(-\d)?-[0-9a-f]{8}$/);
      expect(item.key.slice(-8)).toBe(fnvOver(utf16Units(json)));
    }
    const resp6 = items.find((i) => i.key.startsWith("resp-6-"))!;
    expect(resp6.turns[0].text).toContain("é");
  });

  it("gives the 35 items their voices", () => {
    const voices = sampleAudioItems().map(
      (item) => `${item.key.slice(0, -9)} ${Object.entries(item.voices).map((e) => e.join(" ")).join(", ")}`,
    );
    const repeat = (scene: number, voice: string) => [1, 2, 3, 4, 5, 6, 7].map((j) => `rep-${scene}-${j} Guide ${voice}`);
    const interview = (n: number, voice: string) => [1, 2, 3, 4].map((j) => `int-${n}-${j} Interviewer ${voice}`);
    expect(voices).toEqual([
      "resp-1 Speaker Puck",
      "resp-2 Speaker Leda",
      "resp-3 Speaker Fenrir",
      "resp-4 Speaker Zephyr",
      "resp-5 Speaker Puck",
      "resp-6 Speaker Leda",
      "resp-7 Speaker Fenrir",
      "resp-8 Speaker Zephyr",
      "conv-1 Student Puck, Advisor Kore",
      "conv-2 Woman Leda, Man Charon",
      "ann-1 Announcer Aoede",
      "lec-1 Professor Orus",
      "lec-2 Professor Kore",
      ...repeat(1, "Puck"),
      ...repeat(2, "Charon"),
      ...interview(1, "Kore"),
      ...interview(2, "Leda"),
    ]);
  });

  it("never gives two speakers of one item the same voice", () => {
    const speakers = [
      { name: "A", gender: "male" as const },
      { name: "B", gender: "male" as const },
      { name: "C", gender: "female" as const },
    ];
    expect(pickSampleVoices(speakers, 3)).toEqual({ A: "Orus", B: "Puck", C: "Zephyr" });
  });
});

describe("Build a Sentence", () => {
  it("shows the chunks in their fixed mixed order", () => {
    const chunks = (n: number) => Array.from({ length: n }, (_, i) => `c${i + 1}`);
    expect(orderSampleChunks({ id: "x", context: "", answer: chunks(5) })).toEqual(["c2", "c5", "c3", "c1", "c4"]);
    expect(orderSampleChunks({ id: "x", context: "", answer: chunks(5), distractor: "c6" })).toEqual([
      "c4", "c5", "c6", "c1", "c2", "c3",
    ]);
    // The mixed order would read as the answer itself: its first chunk goes to the end.
    // Mixed, these read as the answer itself ("a" "a a" "a" "a" "a"), so the first chunk goes to the end.
    expect(orderSampleChunks({ id: "x", context: "", answer: ["a", "a", "a", "a", "a a"] })).toEqual([
      "a a", "a", "a", "a", "a",
    ]);
  });

  it.each([
    [["did", "everyone", "help"], "Did everyone help?"],
    [["WHERE", "is", "it"], "WHERE is it?"],
    [["how"], "How?"],
    [["didn't", "they", "go"], "Didn't they go."],
    [["whatever", "you", "like"], "Whatever you like."],
    [["you", "can", "leave"], "You can leave."],
  ])("makes %j the answer %s", (chunks, sentence) => {
    expect(buildAnswerSentence(chunks)).toBe(sentence);
  });

  it("gives bs-1 a question and shows bs-3 in the order 2, 5, 3, 1, 4", () => {
    const [bs1, , bs3] = sampleBuildItems;
    expect(bs3.distractor).toBeUndefined();
    expect(orderSampleChunks(bs3)).toEqual([2, 5, 3, 1, 4].map((i) => bs3.answer[i - 1]));
    expect(buildAnswerSentence(bs1.answer)).toMatch(/^Did .*\?$/);
  });
});

describe("the seven sets", () => {
  const questionNumbers = (set: ReturnType<typeof buildSampleSets>[number]) =>
    set.passages.flatMap((p) => p.groups.flatMap((g) => g.questions.map((q) => q.number)));

  it("have their titles, kinds and question numbers", () => {
    const sets = buildSampleSets();
    expect(sets.map((s) => [s.title, s.kind, questionNumbers(s).length])).toEqual([
      ["샘플 · Reading", "reading", 46],
      ["샘플 · Listening", "listening", 23],
      ["샘플 · Writing: Build a Sentence", "writing", 5],
      ["샘플 · Writing 1: Missing a Group Meeting", "writing", 0],
      ["샘플 · Writing 2: A Problem with a Library Fine", "writing", 0],
      ["샘플 · Speaking 1: Campus Tour / Study Habits", "speaking", 0],
      ["샘플 · Speaking 2: Science Lab Orientation / Technology and Daily Life", "speaking", 0],
    ]);
    for (const set of sets.slice(0, 3)) {
      expect(questionNumbers(set)).toEqual(questionNumbers(set).map((_, i) => i + 1));
    }
    const [reading, listening, , writing, , speaking] = sets;
    expect(reading.passages.map((p) => p.groups[0].questions[0].number)).toEqual([1, 11, 21, 31, 34, 37, 42]);
    expect(reading.passages[3].title).toBe("Change to the Study Room Schedule (Email)");
    expect(reading.passages[3].body).toMatch(/^From: .*\nTo: .*\nSubject: /);
    expect(reading.passages[5].title).toBe("Coral Bleaching");
    expect(listening.passages.map((p) => p.groups[0].questions[0].number)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 17, 20]);
    expect(listening.passages[8].body).toMatch(/^Student: .*\n\nAdvisor: /);
    expect(writing.passages.map((p) => p.title)).toEqual(["Write an Email", "Academic Discussion"]);
    expect(speaking.passages.map((p) => p.title)).toEqual([
      ...[1, 2, 3, 4, 5, 6, 7].map((j) => `Listen and Repeat ${j}`),
      ...[1, 2, 3, 4].map((j) => `Interview ${j}`),
    ]);
    expect(speaking.passages[7].body).toMatch(/Answer each question\. You have 45 seconds per answer\.\n\nWhere /);
    expect(speaking.passages[8].body).not.toContain("45 seconds");
  });

  it("turn each blank into a marker and a question", () => {
    const cw = buildSampleSets()[0].passages[0];
    expect(cw.body).not.toMatch(/[{}|]/);
    expect(cw.body).toContain("[[1]]");
    expect(cw.groups[0]).toMatchObject({ type: "cword", instructions: "Fill in the missing letters in the paragraph." });
    const first = cw.groups[0].questions[0];
    expect(first.answer).toEqual([first.answer[0], first.prompt + first.answer[0]]);
  });

  it("keep the key order of the stored JSON, which validation leaves unchanged", () => {
    for (const set of buildSampleSets()) {
      expect(Object.keys(set)).toEqual(["title", "kind", "passages"]);
      for (const passage of set.passages) {
        expect(Object.keys(passage)).toEqual(
          passage.audio === undefined ? ["title", "body", "groups"] : ["title", "body", "audio", "groups"],
        );
        for (const group of passage.groups) {
          expect(Object.keys(group)).toEqual(group.instructions === undefined ? ["type", "questions"] : ["type", "instructions", "questions"]);
          for (const q of group.questions) {
            expect(Object.keys(q)).toEqual(group.type === "cword" ? ["number", "prompt", "answer"] : ["number", "prompt", "options", "answer"]);
          }
        }
      }
      const validation = validatePracticeSet(JSON.parse(JSON.stringify(set)));
      expect(validation.errors).toEqual([]);
      expect(validation.warnings).toEqual([]);
      expect(JSON.stringify(validation.test)).toBe(JSON.stringify(set));
    }
  });

  it("are built anew on every call", () => {
    const first = buildSampleSets();
    first[0].passages.pop();
    expect(buildSampleSets()[0].passages).toHaveLength(7);
  });
});

describe("shipped audio", () => {
  const folder = join(__dirname, "../public/sample-audio");

  it("has a file for every key, named by its content, and nothing else", () => {
    const keys = sampleAudioItems().map((item) => item.key);
    expect(Object.keys(sampleAudioFiles).sort()).toEqual([...keys].sort());
    for (const name of Object.values(sampleAudioFiles)) {
      expect(existsSync(join(folder, name)), name).toBe(true);
      const digest = createHash("sha256").update(readFileSync(join(folder, name))).digest("hex");
      expect(name).toBe(`aud-${digest.slice(0, 32)}.mp3`);
    }
    expect(readdirSync(folder).sort()).toEqual(Object.values(sampleAudioFiles).sort());
  });

  it("is attached to every listening and speaking passage", () => {
    const sets = buildSampleSets();
    const audio = sets.flatMap((s) => s.passages.flatMap((p) => (p.audio === undefined ? [] : [p.audio])));
    expect(audio).toHaveLength(35);
    expect(sets[1].passages.every((p) => p.audio !== undefined)).toBe(true);
    expect(sampleListeningItems).toHaveLength(13);
  });
});
