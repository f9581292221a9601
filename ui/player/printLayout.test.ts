import { describe, expect, it } from "vitest";
import {
  answerKeyRows,
  cefrScaleCells,
  cwordPrintHtml,
  printJobTitle,
  routeRuleText,
  scoreBox,
  sheetTimeText,
  splitKeyRows,
  taskSheetsName,
  testSheetsName,
} from "./printLayout";
import { group, mcq, question } from "./printFixtures";

describe("sheet time line", () => {
  it.each<[string, Parameters<typeof sheetTimeText>, string]>([
    ["30 Reading questions take about 18 minutes", ["reading", 30], " · 제한 시간 약 18분"],
    ["3 questions never print less than 3 minutes", ["writing", 3], " · 제한 시간 약 3분"],
    ["1 question still 3 minutes", ["reading", 1], " · 제한 시간 약 3분"],
    ["rounding to the nearest minute", ["reading", 11], " · 제한 시간 약 7분"],
    ["a plain Listening set prints no time", ["listening", 20], ""],
    ["module minutes are printed exactly", ["listening", 9, 11], " · 제한 시간 11분"],
    ["module minutes of a Reading module", ["reading", 10, 12], " · 제한 시간 12분"],
  ])("%s", (_name, args, text) => {
    expect(sheetTimeText(...args)).toBe(text);
  });
});

describe("print run title", () => {
  it.each<[string, Parameters<typeof testSheetsName>, string]>([
    ["plain question sheets", [false, "questions", "all", false], "Volcanoes · 문제지"],
    ["plain sheets with the key", [false, "answers", "all", false], "Volcanoes · 문제지 + 정답"],
    ["plain sheets after scoring", [false, "answers", "all", true], "Volcanoes · 문제지 + 정답·채점 결과"],
    ["all three modules", [true, "questions", "all", false], "Volcanoes · 세 모듈 모두 · 문제지"],
    ["the lower route", [true, "answers", "lower", false], "Volcanoes · 쉬운 경로 · 문제지 + 정답"],
    ["the upper route after scoring", [true, "answers", "upper", true], "Volcanoes · 어려운 경로 · 문제지 + 정답·채점 결과"],
  ])("names %s after the set and the sheets", (_name, args, title) => {
    expect(printJobTitle("Volcanoes", testSheetsName(...args))).toBe(title);
  });

  it("names task sheets, and leaves out a blank set title", () => {
    expect(printJobTitle(" Campus Email ", taskSheetsName)).toBe("Campus Email · 과제지");
    expect(printJobTitle("  ", taskSheetsName)).toBe("과제지");
  });
});

describe("route rule", () => {
  it.each([
    [10, 6],
    [9, 6],
    [11, 7],
  ])("%i router questions need %i", (n, cut) => {
    expect(routeRuleText(n)).toBe(
      `1단계 ${n}문항 중 ${cut}개 이상 맞으면 2단계 상위(어려운 쪽), 그보다 적으면 2단계 하위(쉬운 쪽)를 풉니다. ` +
        "갈림 기준은 ETS가 공개하지 않아 앱의 근사치입니다.",
    );
  });
});

describe("Complete the Words blanks", () => {
  const questions = [question(1, ["ology"], { prompt: "bi" }), question(2, ["e"], { prompt: "<th>" }), question(3, [], { prompt: "x" })];

  it.each<[string, string, string]>([
    ["a 5-letter missing part prints 6 underscores", "<p>[[1]]</p>", '<p>bi<span class="ps-blank">______<sub>1</sub></span></p>'],
    ["the word start is escaped", "[[2]]", '&lt;th&gt;<span class="ps-blank">__<sub>2</sub></span>'],
    ["a question without answers prints 4", "[[3]]", 'x<span class="ps-blank">____<sub>3</sub></span>'],
    ["a number without a question prints 4 and no start", "[[9]]", '<span class="ps-blank">____<sub>9</sub></span>'],
    ["every marker is replaced", "a [[1]] b [[1]]", 'a bi<span class="ps-blank">______<sub>1</sub></span> b bi<span class="ps-blank">______<sub>1</sub></span>'],
  ])("%s", (_name, body, html) => {
    expect(cwordPrintHtml(body, questions)).toBe(html);
  });
});

describe("answer key", () => {
  const g = group("mcq", [mcq(1, "B"), mcq(2, "C"), question(3, ["went to school", "goes to school"])]);
  const [a, b, c] = g.questions.map((q) => q.id);

  it("has no verdicts and the learner's answers as dashes before scoring", () => {
    expect(answerKeyRows(g)).toEqual([
      { id: a, label: "1", key: "B", mine: "—", verdict: "" },
      { id: b, label: "2", key: "C", mine: "—", verdict: "" },
      { id: c, label: "3", key: "went to school / goes to school", mine: "—", verdict: "" },
    ]);
  });

  it("marks right, wrong and unscored questions after scoring", () => {
    const rows = answerKeyRows(g, { [a]: "B", [b]: "  " }, { [a]: true, [b]: false });
    expect(rows.map((r) => [r.mine, r.verdict])).toEqual([
      ["B", "O"],
      ["—", "X"],
      ["—", "제외"],
    ]);
  });

  it.each([
    [14, [14]],
    [15, [8, 7]],
    [22, [11, 11]],
    [0, [0]],
  ])("%i rows are split as %o", (n, sizes) => {
    expect(splitKeyRows(Array.from({ length: n }, (_, i) => i)).map((t) => t.length)).toEqual(sizes);
  });

  it("leaves unscored questions out of the score box", () => {
    // 4 of 5 scored right is 80 %: band 5, C1; the sixth (reported) does not count.
    const results = { 1: true, 2: true, 3: true, 4: true, 5: false };
    expect(scoreBox([1, 2, 3, 4, 5, 6], results)).toEqual({ correct: 4, scored: 5, band: 5, cefr: "C1" });
    expect(scoreBox([7, 8], results)).toEqual({ correct: 0, scored: 0, band: 1, cefr: "A1" });
  });

  it("spans the CEFR row over the eleven band cells, C2 over one", () => {
    expect(cefrScaleCells()).toEqual([
      { level: "A1", span: 2 },
      { level: "A2", span: 2 },
      { level: "B1", span: 2 },
      { level: "B2", span: 2 },
      { level: "C1", span: 2 },
      { level: "C2", span: 1 },
    ]);
  });
});
