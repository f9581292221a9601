import { describe, expect, it } from "vitest";
import { askJson, notJsonText, parseAiJson, repairAiJson, unreadableJsonText } from "./aiJson";
import {
  blankCompleteWords,
  cefrRangeFor,
  cefrRangeLabel,
  countSyllables,
  countWords,
  difficultyMix,
  formatSection,
  keyIndex,
  keyLengthWarnings,
  levelInstruction,
  optionProblems,
  rotateKeys,
  splitDifficulty,
  textMetrics,
  type ModuleId,
  type TaskId,
} from "./examFormat";

describe("blankCompleteWords", () => {
  it("keeps the first sentence and replaces every other later word with a marker; the kept letters go to the prompt", () => {
    const result = blankCompleteWords("Ants live in colonies.  They tell others\nwhere food is found today", 1);
    expect(result.body).toBe("Ants live in colonies. They [[1]] others [[2]] food [[3]] found [[4]]");
    expect(result.questions).toEqual([
      { number: 1, prompt: "te", answer: ["ll", "tell"] },
      { number: 2, prompt: "wh", answer: ["ere", "where"] },
      { number: 3, prompt: "i", answer: ["s", "is"] },
      { number: 4, prompt: "to", answer: ["day", "today"] },
    ]);
  });

  it.each([
    ["a word with an apostrophe is skipped and the next even word stays", "Start here. We don't eat fish now.", "Start here. We don't eat [[1]] now.", ["fish"]],
    ["one-letter words are skipped but still count", "Go on. So a cat is here.", "Go on. So a cat [[1]] here.", ["is"]],
    ["no sentence end followed by white space gives no blanks", "No end here at all", "No end here at all", []],
    ["numbering starts at the first number given", "One. Two three four five.", "One. Two [[7]] four [[8]]", ["three", "five"]],
  ])("%s", (_, paragraph, body, words) => {
    const first = body.includes("[[7]]") ? 7 : 1;
    const result = blankCompleteWords(paragraph, first);
    expect(result.body.replace(/\.$/, "")).toBe(body.replace(/\.$/, ""));
    expect(result.questions.map((q) => q.answer[1])).toEqual(words);
  });

  it("stops after the limit", () => {
    const text = "First. " + Array.from({ length: 30 }, (_, i) => `word${"abcdefghijklmnopqrstuvwxyz"[i % 26]}x`).join(" ");
    expect(blankCompleteWords(text, 1).questions).toHaveLength(10);
    expect(blankCompleteWords(text, 1, 3).questions.map((q) => q.number)).toEqual([1, 2, 3]);
  });
});

describe("splitDifficulty", () => {
  it.each<[number, ModuleId, [number, number, number]]>([
    [10, "router", [3, 4, 3]],
    [5, "lower", [2, 2, 1]],
    [5, "upper", [1, 2, 2]],
    [20, "router", [6, 8, 6]],
    [15, "lower", [8, 5, 2]],
    [15, "upper", [2, 5, 8]],
    [1, "lower", [1, 0, 0]],
    [1, "router", [0, 1, 0]],
    [10, "lower", [5, 4, 1]],
    [0, "upper", [0, 0, 0]],
  ])("%i questions in %s", (n, module, [easy, mid, hard]) => {
    expect(splitDifficulty(n, difficultyMix[module])).toEqual({ easy, mid, hard });
  });

  it("gives an empty tier one question from the largest when that has more than one", () => {
    expect(splitDifficulty(3, { easy: 1, mid: 0, hard: 0 })).toEqual({ easy: 1, mid: 1, hard: 1 });
    // A tier of one is not taken from.
    expect(splitDifficulty(2, { easy: 1, mid: 0, hard: 0 })).toEqual({ easy: 1, mid: 1, hard: 0 });
  });
});

describe("CEFR ranges", () => {
  const table: [TaskId, string, string, string][] = [
    ["completeWords", "B1-B2", "B1", "B2-C1"],
    ["daily", "B1-B2", "A2-B1", "B2-C1"],
    ["academic", "B1-B2", "B1", "B2-C2"],
    ["response", "B1-B2", "A2-B1", "B2"],
    ["conversation", "B1-B2", "A2-B1", "B2-C1"],
    ["announcement", "B1-B2", "A2-B1", "B2-C1"],
    ["lecture", "B1-B2", "A2-B1", "B2-C2"],
  ];
  it.each(table)("%s", (task, router, lower, upper) => {
    expect([router, lower, upper]).toEqual((["router", "lower", "upper"] as const).map((m) => cefrRangeLabel(cefrRangeFor(task, m))));
  });

  it("lists only the tasks a module holds", () => {
    expect(levelInstruction("reading", "upper")).toBe(
      "This is the harder second-stage module, for test takers who did well on the first stage: the upper end of each task's range. CEFR level per task: completeWords B2-C1, academic B2-C2.",
    );
    expect(levelInstruction("listening", "lower")).toMatch(/CEFR level per task: response A2-B1, conversation A2-B1, announcement A2-B1\.$/);
  });
});

describe("text measures", () => {
  it.each([
    ["the", 1],
    ["make", 1],
    ["area", 2],
    ["rhythm", 1],
    ["I", 1],
    ["'cooperate-", 3],
    ["beautiful", 3],
  ])("countSyllables(%s) = %i", (word, n) => {
    expect(countSyllables(word)).toBe(n);
  });

  it("leaves texts under 20 words unmeasured", () => {
    const nineteen = "This short text has exactly nineteen words in it so the grade level is not measured at all today.";
    expect(textMetrics(nineteen)).toMatchObject({ words: 19, fk: 0, fre: 100, longShare: 0 });
  });

  it("measures grade and ease from words, sentences and syllables", () => {
    const text = "The cat sat on the mat. The dog ran to the park. The sun was warm and the sky was blue today.";
    const m = textMetrics(text + " " + text);
    expect(m.words).toBe(44);
    expect(m.sentences).toBe(6);
    expect(m.fk).toBeCloseTo(0.39 * (44 / 6) + 11.8 * (46 / 44) - 15.59, 6);
    expect(m.fre).toBeCloseTo(206.835 - 1.015 * (44 / 6) - 84.6 * (46 / 44), 6);
  });

  it("counts digits as words for word limits", () => {
    expect(countWords("  Room 204 opens at 9 o'clock — well-known  ")).toBe(7);
    expect(countWords("")).toBe(0);
  });
});

describe("options and keys", () => {
  const short = ["abcdefghijklmnopqrst", "bbcdefghijklmnopqrst", "cbcdefghijklmnopqrst"];
  it.each<[string, string[], number, string[]]>([
    ["a key of 83 characters against 20", ["k".repeat(83), ...short], 0, ["정답 선택지만 눈에 띄게 깁니다."]],
    ["a key of 40 characters against 20", ["k".repeat(40), ...short], 0, []],
    ["three options", ["a", "b", "c"], 1, ["선택지가 3개입니다 (4개여야 함)."]],
    ["a key out of range", ["a", "b", "c", "d"], 4, ["정답 번호가 범위를 벗어났습니다."]],
    ["options equal after trimming and case", ["Yes ", "yes", "no", "maybe"], 0, ["같은 선택지가 중복되었습니다."]],
    ["both A and B", ["Both a and c", "x", "y", "z"], 1, ["'all/none of the above' 형태의 선택지가 있습니다."]],
  ])("%s", (_, options, key, problems) => {
    expect(optionProblems(options, key)).toEqual(problems);
  });

  it("warns the writer about a key that stands out by length or an all-of-the-above option", () => {
    expect(keyLengthWarnings("D1.1", { options: ["a much longer key text", "short", "brief", "tiny"], answer: "A" })).toEqual([
      "D1.1: the key is much longer than every distractor; balance the option lengths",
    ]);
    expect(keyLengthWarnings("A1.2", { options: ["x", "None of the above", "y", "z"], answer: "a" })).toEqual([
      'A1.2: no "all/none of the above" options',
    ]);
    expect(keyLengthWarnings("L1.1", { options: ["a much longer key text", "short", "brief", "tiny"], answer: "E" })).toEqual([]);
  });

  it.each([
    [" b) ", 1],
    ["D", 3],
    ["E", -1],
    ["", -1],
    [2, -1],
    [null, -1],
  ])("keyIndex(%j) = %i", (answer, index) => {
    expect(keyIndex(answer)).toBe(index);
  });

  it("rotates keys through the set and moves the key's text with it", () => {
    const questions = ["one", "two", "three", "four"].map((p) => ({ prompt: p, options: ["k", "x", "y", "z"], answer: "A" }));
    const rotated = rotateKeys(questions);
    expect(rotated.map((q) => q.answer)).toEqual(["A", "B", "C", "D"]);
    expect(rotated.map((q) => q.options[["A", "B", "C", "D"].indexOf(q.answer)])).toEqual(["k", "k", "k", "k"]);
    expect(rotated[2].options).toEqual(["y", "x", "k", "z"]);
    expect(rotateKeys([{ options: ["a", "b"], answer: "A" }], 3)[0].answer).toBe("A");
  });
});

describe("format text", () => {
  it("heads with the three facts and marks the adaptive sections", () => {
    const lines = formatSection().split("\n");
    expect(lines[0]).toMatch(/^- Since 21 January 2026 /);
    expect(lines[3]).toBe("## Reading (50 items, about 30 min, two-stage adaptive)");
    expect(lines).toContain("## Writing (12 items, about 23 min)");
    expect(lines[lines.indexOf("## Listening (47 items, about 29 min, two-stage adaptive)") - 1]).toBe("");
  });
});

describe("AI replies", () => {
  it.each<[string, string, unknown]>([
    ["prose around one object", 'Sure! Here it is:\n{"a": [1, 2]}\nHope this helps.', { a: [1, 2] }],
    ["a raw line break in a string and a trailing comma", '{"text": "line one\nline two\ttab", "list": [1, 2,],}', { text: "line one\nline two\ttab", list: [1, 2] }],
    ["an escaped quote inside a string", '{"q": "say \\"hi\\",", "n": 1,\n}', { q: 'say "hi",', n: 1 }],
  ])("parses %s", (_, reply, value) => {
    expect(parseAiJson(reply)).toEqual(value);
  });

  it.each([
    ["no brace", "I cannot help with that.", notJsonText],
    ["a closing brace only before the opening one", "} nothing {", notJsonText],
    ["broken JSON", '{"a": [1, 2}', unreadableJsonText],
  ])("refuses %s", (_, reply, message) => {
    expect(() => parseAiJson(reply)).toThrow(message);
  });

  it("keeps commas that are not trailing and text outside strings", () => {
    expect(repairAiJson('{"a": "x,}", "b": [1 ,2 , ]}')).toBe('{"a": "x,}", "b": [1 ,2  ]}');
  });

  it("asks once more for an unreadable reply and no more", async () => {
    const replies = ["not json", '{"ok": true}'];
    let asks = 0;
    const value = await askJson(async () => replies[asks++]);
    expect(value).toEqual({ ok: true });
    expect(asks).toBe(2);
  });

  it("passes the second rejection of the normaliser to the caller", async () => {
    let asks = 0;
    const reject = (v: unknown) => {
      throw new Error(`rejected ${JSON.stringify(v)}`);
    };
    await expect(askJson(async () => `{"n": ${++asks}}`, reject)).rejects.toThrow('rejected {"n":2}');
    expect(asks).toBe(2);
  });

  it("lets a failure of the ask itself through at once", async () => {
    let asks = 0;
    await expect(
      askJson(async () => {
        asks++;
        throw new Error("취소했습니다.");
      }),
    ).rejects.toThrow("취소했습니다.");
    expect(asks).toBe(1);
  });
});
