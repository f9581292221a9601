// Text helpers of the format measures, on top of the word and syllable counts.
import { countWords, measureWords } from "./examFormat";
import type { BuildItem, ListeningItem } from "./drafts";

/** Sentences of a text; pieces without a Latin letter are dropped. */
export function splitSentences(text: string): string[] {
  return text
    .replace(/\s+/g, " ")
    .trim()
    .split(/(?<=[.!?]["”’')]?)\s+(?=["“‘'(]?[A-Z0-9])/)
    .filter((piece) => /[A-Za-z]/.test(piece));
}

/** Paragraphs separated by blank lines. */
export function paragraphsOf(text: string): string[] {
  return text.split(/\n\s*\n/).filter((piece) => piece.trim() !== "");
}

/** Capitalised words after a sentence's first word. */
export function namesInSentence(sentence: string): string[] {
  return measureWords(sentence)
    .slice(1)
    .filter((word) => /^[A-Z][a-z]/.test(word));
}

export function properNounsIn(text: string): string[] {
  return splitSentences(text).flatMap(namesInSentence);
}

export type QuestionType = "vocabulary" | "negative" | "purpose" | "relation" | "main" | "next" | "inference" | "detail";

const questionTypeRules: readonly [QuestionType, RegExp][] = [
  ["vocabulary", /closest in meaning|could best be replaced|most nearly means/i],
  ["negative", /\b(?:EXCEPT|NOT)\b/],
  [
    "purpose",
    /why does the \S+ mention|purpose of paragraph|purpose of the (?:first|second|third|last) paragraph|purpose of the (?:sentence|example|reference)|in order to/i,
  ],
  ["relation", /relationship between|how does paragraph \d|paragraph \d (?:relate|connect)/i],
  ["main", /\b(?:main|mainly)\b|mostly about|primarily (?:about|concerned)|best title/i],
  ["next", /\bnext\b/i],
  ["inference", /\binfer|\bimpl(?:y|ies|ied)\b|\bsuggests?\b|most likely|probably/i],
];

/** The kind of question a stem asks; the first matching rule wins. */
export function questionType(stem: string): QuestionType {
  return questionTypeRules.find(([, pattern]) => pattern.test(stem))?.[0] ?? "detail";
}

export function spokenWords(item: Pick<ListeningItem, "turns">): number {
  return countWords(item.turns.map((turn) => turn.text).join(" "));
}

/** Distinct speaker ids of the turns, in order of first appearance. */
export function speakersIn(item: Pick<ListeningItem, "turns">): string[] {
  return [...new Set(item.turns.map((turn) => turn.speaker))];
}

export function plainLine(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9 ]/g, "")
    .replace(/ +/g, " ")
    .trim();
}

/** The given positions that name a chunk. */
export function givenPositions(item: Pick<BuildItem, "given" | "chunks">): number[] {
  return (item.given ?? []).filter((g) => Number.isInteger(g) && g >= 0 && g < item.chunks.length);
}

const questionWords =
  "do|does|did|is|are|was|were|have|has|can|could|will|would|should|shall|may|where|what|why|how|when|who|which";
const questionOpeningPattern = new RegExp(`^(?:${questionWords})\\b`, "i");

/** Whether a reply begins with an auxiliary or question word. */
export function questionOpening(reply: string): boolean {
  return questionOpeningPattern.test(reply.trim());
}
