// The pure rules of printed sheets: which modules a scope prints, the time
// line, Complete the Words blanks, the answer-key rows and the score box.
import type { StoredGroup, StoredQuestion } from "../data/sets";
import type { SetSection } from "../model/set";
import { escapeHtml } from "../model/paragraphs";
import { cefrByBand, cefrLevel, estimateDefaultBand } from "./bands";
import { moduleLabels, type ModuleName } from "../data/labels";
import { routeCutoff } from "./routing";
import { cwordMarkerPattern } from "./questionViews/cwordSlots";

export type PrintMode = "questions" | "answers";
export type PrintScope = "all" | "lower" | "upper";

export const printScopes: Record<PrintScope, ModuleName[]> = {
  all: ["router", "lower", "upper"],
  lower: ["router", "lower"],
  upper: ["router", "upper"],
};

export const sheetSectionNames: Record<SetSection, string> = {
  reading: "Reading",
  listening: "Listening",
  writing: "Writing",
  speaking: "Speaking",
};

export const bandSteps = [1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6] as const;

/** Rows above this count are split into two side-by-side tables. */
export const keyRowsPerTable = 14;

export interface AnswerKeyRow {
  id: number;
  label: string;
  key: string;
  mine: string;
  verdict: "O" | "X" | "제외" | "";
}

/** Question id → answer text. */
export type PrintResponses = Record<number, string>;
/** Question id → right or wrong, for scored questions only. */
export type PrintResults = Record<number, boolean>;

const scopeNames: Record<PrintScope, string> = { all: "세 모듈 모두", lower: "쉬운 경로", upper: "어려운 경로" };

/** The chosen question sheets in words: the route's modules for an adaptive set, then the kind of sheet. */
export function testSheetsName(adaptive: boolean, mode: PrintMode, scope: PrintScope, scored: boolean): string {
  const sheets = mode === "questions" ? "문제지" : scored ? "문제지 + 정답·채점 결과" : "문제지 + 정답";
  return adaptive ? `${scopeNames[scope]} · ${sheets}` : sheets;
}

export const taskSheetsName = "과제지";

/**
 * The title of a print run: the set and the chosen sheets. The print page
 * takes it as its document title, which names the print job and the PDF
 * file the print dialog suggests.
 */
export function printJobTitle(setTitle: string, sheets: string): string {
  return [setTitle.trim(), sheets].filter((part) => part !== "").join(" · ");
}

/** The time part of a sheet's meta line. */
export function sheetTimeText(kind: SetSection, questionCount: number, minutes?: number): string {
  if (minutes !== undefined) return ` · 제한 시간 ${minutes}분`;
  if (kind === "listening") return "";
  return ` · 제한 시간 약 ${Math.max(3, Math.round((questionCount * 36) / 60))}분`;
}

/** The route rule printed under the first-stage sheet. */
export function routeRuleText(n: number): string {
  return (
    `1단계 ${n}문항 중 ${routeCutoff(n)}개 이상 맞으면 ${moduleLabels.upper}(어려운 쪽), ` +
    `그보다 적으면 ${moduleLabels.lower}(쉬운 쪽)를 풉니다. 갈림 기준은 ETS가 공개하지 않아 앱의 근사치입니다.`
  );
}

/** A Complete the Words body with each "[[n]]" marker printed as the word start and a numbered blank. */
export function cwordPrintHtml(bodyHtml: string, questions: readonly StoredQuestion[]): string {
  return bodyHtml.replace(cwordMarkerPattern, (_m, digits: string) => {
    const n = Number(digits);
    const question = questions.find((q) => q.number === n);
    const missing = question?.answer[0];
    const underscores = "_".repeat(missing ? missing.length + 1 : 4);
    const start = question?.prompt ? escapeHtml(question.prompt) : "";
    return `${start}<span class="ps-blank">${underscores}<sub>${n}</sub></span>`;
  });
}

function isGiven(text: string | undefined): text is string {
  return text !== undefined && text.trim() !== "";
}

/** The answer-key rows of one group. */
export function answerKeyRows(group: StoredGroup, responses?: PrintResponses, results?: PrintResults): AnswerKeyRow[] {
  return group.questions.map((q) => {
    const given = responses?.[q.id];
    let verdict: AnswerKeyRow["verdict"] = "";
    if (results) verdict = q.id in results ? (results[q.id] ? "O" : "X") : "제외";
    return {
      id: q.id,
      label: String(q.number),
      key: q.answer.join(" / "),
      mine: isGiven(given) ? given : "—",
      verdict,
    };
  });
}

/** One table, or two side by side with the first holding the larger half. */
export function splitKeyRows<T>(rows: readonly T[]): T[][] {
  if (rows.length <= keyRowsPerTable) return [rows.slice()];
  const first = Math.ceil(rows.length / 2);
  return [rows.slice(0, first), rows.slice(first)];
}

export interface ScoreBox {
  correct: number;
  scored: number;
  band: number;
  cefr: string;
}

/** The score box of a sheet's questions; questions without a verdict are not scored. */
export function scoreBox(questionIds: readonly number[], results: PrintResults): ScoreBox {
  const scoredIds = questionIds.filter((id) => id in results);
  const correct = scoredIds.filter((id) => results[id]).length;
  const { band } = estimateDefaultBand(correct, scoredIds.length);
  return { correct, scored: scoredIds.length, band, cefr: cefrLevel(band) };
}

/** The CEFR row of the band scale, A1 first, each spanning its band cells. */
export function cefrScaleCells(): { level: string; span: number }[] {
  return [...cefrByBand]
    .reverse()
    .map(([band, level]) => ({ level, span: bandSteps.filter((s) => s >= band && s < band + 1).length }));
}

/** Today's date in Korean date form. */
export function koreanDate(date: Date): string {
  return `${date.getFullYear()}년 ${date.getMonth() + 1}월 ${date.getDate()}일`;
}

/** Ruled answer lines of a Writing task without an unsent answer. */
export function ruledLineCount(title: string | null): number {
  return /email/i.test(title ?? "") ? 10 : 12;
}
