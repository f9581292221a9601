import { describe, expect, it } from "vitest";
import { chooseRoute, moduleTimeLimitSec, routeBand, routeCutoff } from "./routing";
import { isCorrectAnswer, normalizeAnswer, normalizeSentence, scoreAnswers } from "./scoring";
import { formatTimer, isOverTime, timeLimitSec } from "./timer";
import { taskTabLabel } from "./labels";
import { splitScriptLines } from "./scriptReading";

const question = (count: number) => ({ questions: Array.from({ length: count }, () => ({})) });
const plainSet = (kind: string, questions: number) => ({ kind, passages: [{ module: null, groups: [question(questions)] }] });
const adaptiveSet = (kind: string) => ({
  kind,
  passages: [
    { module: "router", groups: [question(10)] },
    { module: "lower", groups: [question(8)] },
    { module: "upper", groups: [question(8)] },
  ],
});

describe("routing", () => {
  it.each([
    [10, 6],
    [9, 6],
    [11, 7],
    [5, 3],
    [8, 5],
    [0, 0],
    [20, 12],
    [15, 9],
  ])("routeCutoff(%i) is %i", (n, cutoff) => {
    expect(routeCutoff(n)).toBe(cutoff);
  });

  it.each([
    [6, 10, "upper"],
    [5, 10, "lower"],
    [5, 8, "upper"],
    [4, 8, "lower"],
    [0, 0, "upper"],
  ] as const)("%i of %i routes to %s", (correct, n, path) => {
    expect(chooseRoute(correct, n)).toBe(path);
  });

  it("route bands use the route's own table", () => {
    expect(routeBand(0, 10, "upper").band).toBe(3.5);
    expect(routeBand(10, 10, "lower").band).toBe(4.5);
  });
});

describe("time limits", () => {
  it.each([
    ["adaptive reading, stage 1", adaptiveSet("reading"), null, 720],
    ["adaptive reading, lower", adaptiveSet("reading"), { path: "lower", routerSec: 100 }, 540],
    ["adaptive reading, upper", adaptiveSet("reading"), { path: "upper", routerSec: 100 }, 540],
    ["adaptive listening, stage 1", adaptiveSet("listening"), null, 660],
    ["adaptive listening, lower", adaptiveSet("listening"), { path: "lower", routerSec: 0 }, 420],
    ["adaptive listening, upper", adaptiveSet("listening"), { path: "upper", routerSec: 0 }, 660],
    ["30-question reading", plainSet("reading", 30), null, 1080],
    ["3-question writing", plainSet("writing", 3), null, 180],
    ["plain listening", plainSet("listening", 30), null, null],
  ] as const)("%s", (_name, set, stage, limit) => {
    expect(timeLimitSec(set, stage)).toBe(limit);
  });

  it("module limits of sets that are not Reading or Listening are 0", () => {
    expect(moduleTimeLimitSec("writing", "router")).toBe(0);
  });

  it.each([
    ["stage-1 draft at the router's limit", adaptiveSet("reading"), 720, null, true],
    ["stage-1 draft short of it", adaptiveSet("reading"), 719, null, false],
    ["stage-2 draft past its module's limit", adaptiveSet("reading"), 700 + 540, { path: "lower", routerSec: 700 }, true],
    ["stage-2 draft within it", adaptiveSet("reading"), 700 + 539, { path: "lower", routerSec: 700 }, false],
    ["plain listening is never over time", plainSet("listening", 3), 100000, null, false],
    ["plain reading at its limit", plainSet("reading", 30), 1080, null, true],
  ] as const)("%s", (_name, set, elapsed, stage, over) => {
    expect(isOverTime(set, elapsed, stage)).toBe(over);
  });

  it.each([
    [0, "00:00"],
    [59, "00:59"],
    [61, "01:01"],
    [720, "12:00"],
    [-5, "00:00"],
    [5999, "99:59"],
    [6000, "100:00"],
    [60 * 123 + 4, "123:04"],
  ])("formatTimer(%i) is %s", (seconds, text) => {
    expect(formatTimer(seconds)).toBe(text);
  });
});

describe("answer matching", () => {
  it.each([
    // type, given, accepted, correct
    ["cword", "RING", ["ring"], true],
    ["cword", "ri ng", ["ring"], true],
    ["cword", "ring2", ["ring"], true],
    ["cword", "rin-g", ["ring"], false],
    ["cword", "well-known", ["well-known"], true],
    ["cword", "don't", ["don't"], true],
    ["cword", "don\u2019t", ["don't"], false],
    ["cword", "don\u2019t", ["don\u2019t"], true],
    ["cword", "dont", ["don't"], false],
    ["cword", "ing", ["ring", "ing"], true],
    ["cword", "  ", [""], false],
    ["mcq", "b", ["B"], true],
    ["mcq", " B ", ["B"], true],
    ["mcq", "", [""], false],
    ["mcq", "C", ["B"], false],
    ["build", "the library closes at nine", ["The library closes at nine."], true],
    ["build", "The library,  closes at nine!", ["The library closes at nine."], true],
    ["build", "Closes the library at nine", ["The library closes at nine."], false],
    ["build", "I don\u2019t know", ["I don't know."], true],
    ["build", "Is it \u201cdone\u201d?", ['Is it "done"?'], true],
  ] as const)("%s %j against %j", (type, given, accepted, correct) => {
    expect(isCorrectAnswer(type, given, accepted)).toBe(correct);
  });

  it("a missing answer is wrong", () => {
    expect(isCorrectAnswer("mcq", undefined, ["A"])).toBe(false);
  });

  it.each([
    ["  \u201cHello\u201d, World!  ", "hello\", world"],
    ["It\u2019s \u2013 fine...", "it's - fine"],
    ["'quoted'", "quoted"],
    ["a   b", "a b"],
  ])("normalizeAnswer(%j)", (text, normal) => {
    expect(normalizeAnswer(text)).toBe(normal);
  });

  it("normalizeSentence removes inner punctuation but keeps apostrophes", () => {
    expect(normalizeSentence("Well, it's done; isn't it?")).toBe("well it's done isn't it");
  });

  it("scores in question order, unanswered as empty and wrong", () => {
    const questions = [
      { id: 3, type: "mcq", answer: ["A"] },
      { id: 1, type: "cword", answer: ["ing"] },
      { id: 2, type: "mcq", answer: ["D"] },
    ];
    expect(scoreAnswers(questions, { 3: "a", 1: "ING" })).toEqual({
      correct: 2,
      total: 3,
      results: [
        { questionId: 3, userAnswer: "a", isCorrect: true },
        { questionId: 1, userAnswer: "ING", isCorrect: true },
        { questionId: 2, userAnswer: "", isCorrect: false },
      ],
    });
  });
});

describe("labels", () => {
  it.each([
    [["Listen and Repeat 3", 2, 5, "Part"], "따라 말하기 3"],
    [["Interview 2", 0, 2, "Part"], "인터뷰 2"],
    [["Write an Email to a professor", 0, 3, "Task"], "이메일"],
    [["Academic Discussion", 1, 3, "Task"], "토론"],
    [[null, 4, 5, "Passage"], "5"],
    [[null, 1, 3, "Section"], "Section 2"],
    [["The Water Cycle", 0, 2, "Passage"], "The Water Cycle"],
  ] as const)("taskTabLabel(%j) is %s", (args, label) => {
    expect(taskTabLabel(args[0], args[1], args[2], args[3])).toBe(label);
  });

  it("script lines alternate voices by first appearance", () => {
    expect(splitScriptLines("Narrator: Listen.\n\n  Woman: Hi there.\nMan: Hello.\nWoman: Bye.\nno speaker: here\n")).toEqual([
      { text: "Listen.", voice: 0 },
      { text: "Hi there.", voice: 1 },
      { text: "Hello.", voice: 0 },
      { text: "Bye.", voice: 1 },
      { text: "no speaker: here", voice: 0 },
    ]);
  });
});
