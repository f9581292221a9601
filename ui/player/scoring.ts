// Answer comparison and scoring of question sets.
import type { ResponseRecord } from "../data/attempts";

export type { ResponseRecord };

export interface ScoreSummary {
  correct: number;
  total: number;
  results: ResponseRecord[];
}

/** A question as the scorer sees it: its id, its group's type and the accepted answers. */
export interface ScorableQuestion {
  id: number;
  type: string;
  answer: readonly string[];
}

export type Answers = Record<number, string>;

/**
 * Complete the Words keeps only letters, apostrophes and hyphens; the straight
 * and the curly apostrophe stay different characters.
 */
function cwordLetters(text: string): string {
  return text.trim().toLowerCase().replace(/[^a-z'\u2019-]/g, "");
}

const edgePunctuation = /^[\s.,;:!?"']+|[\s.,;:!?"']+$/g;

export function normalizeAnswer(text: string): string {
  return text
    .toLowerCase()
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/[\u201c\u201d]/g, '"')
    .replace(/[\u2013\u2014]/g, "-")
    .replace(/\s+/g, " ")
    .trim()
    .replace(edgePunctuation, "");
}

export function normalizeSentence(text: string): string {
  return normalizeAnswer(text)
    .replace(/[.,!?;:"]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

export function isCorrectAnswer(type: string, given: string | null | undefined, answers: readonly string[]): boolean {
  if (typeof given !== "string" || given.trim() === "") return false;
  switch (type) {
    case "cword": {
      const mine = cwordLetters(given);
      return answers.some((a) => cwordLetters(a) === mine);
    }
    case "build": {
      const mine = normalizeSentence(given);
      return answers.some((a) => normalizeSentence(a) === mine);
    }
    default: {
      const mine = given.trim().toLowerCase();
      return answers.some((a) => a.trim().toLowerCase() === mine);
    }
  }
}

export function scoreAnswers(questions: readonly ScorableQuestion[], answers: Answers): ScoreSummary {
  const results = questions.map((q) => {
    const userAnswer = answers[q.id] ?? "";
    return { questionId: q.id, userAnswer, isCorrect: isCorrectAnswer(q.type, userAnswer, q.answer) };
  });
  return { correct: results.filter((r) => r.isCorrect).length, total: results.length, results };
}

/** A text counts as an answer when it is not blank. */
export function isAnswered(text: string | undefined): boolean {
  return typeof text === "string" && text.trim() !== "";
}
