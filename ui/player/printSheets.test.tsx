import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { TaskSheet, TestSheets } from "./printSheets";
import { printMenuEntries } from "./printMenu";
import { adaptiveReading, group, mcqPassage, passage, question, storedSet } from "./printFixtures";

const today = new Date(2026, 0, 5);

function count(html: string, pattern: RegExp): number {
  return html.match(new RegExp(pattern.source, "g"))?.length ?? 0;
}

/** The text of the HTML with tags dropped, for reading like paper. */
function text(html: string): string {
  return html.replace(/<[^>]+>/g, " ").replace(/\s+/g, " ");
}

describe("question sheets", () => {
  it("prints the easy route as two sheets, each with its time and its answer key", () => {
    const html = renderToStaticMarkup(<TestSheets test={adaptiveReading()} mode="answers" scope="lower" today={today} />);
    expect(count(html, /class="print-sheet"/)).toBe(2);
    expect(count(html, /class="ps-key"/)).toBe(2);
    const [router, lower] = html.split('class="print-sheet"').slice(1).map(text);
    expect(router).toContain("TOEFL iBT · READING · 1단계");
    expect(router).toContain("TOEFL iBT Reading · 10문항 · 제한 시간 12분");
    expect(router).toContain("1단계 10문항 중 6개 이상 맞으면");
    expect(lower).toContain("TOEFL iBT · READING · 2단계 하위");
    expect(lower).toContain("6문항 · 제한 시간 9분");
    expect(lower).not.toContain("Upper");
    expect(lower).not.toContain("1단계 10문항 중");
    expect(router).toContain("이름 ______________ 날짜 2026년 1월 5일");
  });

  it("prints all three modules in questions mode without keys", () => {
    const html = renderToStaticMarkup(<TestSheets test={adaptiveReading()} mode="questions" today={today} />);
    expect(count(html, /class="print-sheet"/)).toBe(3);
    expect(html).not.toContain("ANSWER KEY");
  });

  it("prints a plain set as one sheet with the approximate time and answer lines", () => {
    const set = storedSet("reading", [mcqPassage(1, 30)]);
    const html = renderToStaticMarkup(<TestSheets test={set} mode="questions" today={today} />);
    expect(count(html, /class="print-sheet"/)).toBe(1);
    expect(text(html)).toContain("30문항 · 제한 시간 약 18분");
    expect(text(html)).toContain("Passage 1");
    expect(count(html, /답: _{20}</)).toBe(30);
  });

  it("shows a Listening script only with answers, and no time", () => {
    const set = storedSet("listening", [passage([group("mcq", [question(1, ["A"])])], { bodyHtml: "<p>Secret script.</p>" })]);
    const questions = renderToStaticMarkup(<TestSheets test={set} mode="questions" today={today} />);
    const answers = renderToStaticMarkup(<TestSheets test={set} mode="answers" today={today} />);
    expect(questions).not.toContain("Secret script.");
    expect(text(questions)).toContain("TOEFL iBT Listening · 1문항 이");
    expect(text(questions)).toContain("Section 1");
    expect(answers).toMatch(/<details class="ps-script" open="">\s*<summary>Script<\/summary>.*Secret script\./);
  });

  it("prints a Complete the Words passage as blanks without a question list", () => {
    const set = storedSet("reading", [
      passage([group("cword", [question(1, ["ology"], { prompt: "bi" })])], { bodyHtml: "<p>Study of life: [[1]].</p>" }),
    ]);
    const html = renderToStaticMarkup(<TestSheets test={set} mode="questions" today={today} />);
    expect(html).toContain("Fill in the missing letters in the paragraph.");
    expect(html).toContain('bi<span class="ps-blank">______<sub>1</sub></span>');
    expect(html).not.toContain("답: ");
  });

  it("prints Build a Sentence chunks boxed with a long answer line", () => {
    const q = question(1, ["I went home"], { frame: "I ___ ___", options: [{ key: "1", text: "went" }, { key: "2", text: "home" }] });
    const set = storedSet("writing", [passage([group("build", [q])], { bodyHtml: "" })]);
    const html = renderToStaticMarkup(<TestSheets test={set} mode="questions" today={today} />);
    expect(count(html, /class="ps-chunk"/)).toBe(2);
    expect(html).toContain('<p class="ps-frame">I ___ ___</p>');
    expect(html).toContain("답: " + "_".repeat(44));
  });

  it("after scoring marks a reported question 제외 and leaves it out of the score box", () => {
    const set = storedSet("reading", [mcqPassage(1, 5)]);
    const ids = set.passages[0].groups[0].questions.map((q) => q.id);
    const responses = { [ids[0]]: "A", [ids[1]]: "B", [ids[2]]: "A", [ids[3]]: "A", [ids[4]]: "A" };
    // Question 5 was reported: it has no verdict.
    const results = { [ids[0]]: true, [ids[1]]: false, [ids[2]]: true, [ids[3]]: true };
    const html = renderToStaticMarkup(<TestSheets test={set} mode="answers" responses={responses} results={results} today={today} />);
    const page = text(html);
    expect(page).toContain("정답 및 채점 결과");
    expect(page).toContain("맞힌 문항 3 / 4");
    // 75 % gives 4.5, B2; the scale marks that cell.
    expect(page).toContain("추정 밴드 4.5 CEFR B2");
    expect(html).toContain('<td class="on">4.5</td>');
    expect(count(html, /<tr class="wrong">/)).toBe(1);
    expect(count(html, /<td>제외<\/td>/)).toBe(1);
  });

  it("splits a key of 15 rows into tables of 8 and 7", () => {
    const set = storedSet("reading", [mcqPassage(1, 15)]);
    const html = renderToStaticMarkup(<TestSheets test={set} mode="answers" today={today} />);
    const tables = html.split('<table class="ps-key-table">').slice(1);
    expect(tables.map((t) => count(t.split("</table>")[0], /<tr>/) - 1)).toEqual([8, 7]);
  });
});

describe("task sheets", () => {
  const tasks = () =>
    storedSet(
      "writing",
      [
        passage([], { title: "Write an Email", bodyHtml: "<p>Email task.</p>" }),
        passage([], { title: "Academic Discussion", bodyHtml: "<p>Discuss.</p>", sampleHtml: "<p>A model answer.</p>" }),
        passage([], { title: null, bodyHtml: "<p>Third.</p>" }),
      ],
      "Writing Tasks",
    );

  it("prints the unsent answer instead of ruled lines; other tasks get 10 or 12 lines", () => {
    const html = renderToStaticMarkup(<TaskSheet test={tasks()} draft={{ index: 1, text: "First para.\n\nSecond para." }} today={today} />);
    const sections = html.split('<section class="ps-passage">').slice(1);
    expect(sections.map((s) => count(s, /class="ps-line"/))).toEqual([10, 0, 12]);
    expect(sections[1]).toContain("<h3>내 답안</h3><p>First para.</p><p>Second para.</p>");
    expect(sections[1]).toContain("모범 답안");
    expect(sections[2]).toContain("<h2>Task 3</h2>");
    expect(text(html)).toContain("TOEFL iBT Writing · 과제 3개 · 모범 답안 포함");
  });

  it("prints ruled lines for a blank unsent answer and none for Speaking", () => {
    const blank = renderToStaticMarkup(<TaskSheet test={tasks()} draft={{ index: 0, text: "   " }} today={today} />);
    expect(count(blank, /class="ps-line"/)).toBe(34);
    const speaking = storedSet("speaking", [passage([], { title: null })]);
    const html = renderToStaticMarkup(<TaskSheet test={speaking} draft={{ index: 0, text: "" }} today={today} />);
    expect(count(html, /class="ps-line"/)).toBe(0);
    expect(html).toContain("<h2>Part 1</h2>");
    expect(text(html)).toContain("TOEFL iBT Speaking · 과제 1개 이");
  });
});

describe("print menu", () => {
  it.each<[boolean, boolean, string[]]>([
    [true, false, ["세 모듈 모두 · 문제지", "세 모듈 모두 · 문제지 + 정답", "쉬운 경로만 (1단계 + 하위) · 문제지 + 정답", "어려운 경로만 (1단계 + 상위) · 문제지 + 정답"]],
    [false, false, ["문제지 인쇄", "문제지 + 정답 인쇄"]],
    [false, true, ["문제지 인쇄", "문제지 + 정답·채점 결과 인쇄"]],
  ])("adaptive %s, scored %s", (adaptive, scored, labels) => {
    expect(printMenuEntries(adaptive, scored).map((e) => e.label)).toEqual(labels);
  });
});
