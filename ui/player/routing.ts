// The two-stage route of adaptive Reading and Listening sets: a first-stage
// "router" module, then a lower or an upper module chosen from its score.
import type { ModuleName } from "../data/labels";
import { estimateBand, lowerRouteBandTable, upperRouteBandTable, type BandEstimate } from "./bands";
import type { ScorableQuestion } from "./scoring";

export type RoutePath = "lower" | "upper";

export const moduleMinutes: Record<"reading" | "listening", Record<ModuleName, number>> = {
  reading: { router: 12, lower: 9, upper: 9 },
  listening: { router: 11, lower: 7, upper: 11 },
};

export const routeLabels: Record<RoutePath, string> = {
  lower: "쉬운 쪽 (2단계 하위)",
  upper: "어려운 쪽 (2단계 상위)",
};

export const routeThreshold = 0.6;

/** The parts of a stored set the route rules read. */
export interface RoutableQuestion {
  id: number;
  answer: string[];
}
export interface RoutableGroup {
  type: string;
  questions: RoutableQuestion[];
}
export interface RoutablePassage {
  module: string | null;
  groups: RoutableGroup[];
}

export function isModularSet(set: { passages: readonly { module: string | null }[] }): boolean {
  return set.passages.some((p) => !!p.module);
}

/** Adaptive sets are modular Reading or Listening sets. */
export function isAdaptiveSet(set: { kind: string; passages: readonly { module: string | null }[] }): boolean {
  return isModularSet(set) && (set.kind === "reading" || set.kind === "listening");
}

/** The smallest whole number not below 60 % of n. */
export function routeCutoff(n: number): number {
  // Whole-number arithmetic: 0.6 × 10 in floating point is not exactly 6.
  return Math.ceil((n * 6) / 10);
}

export function chooseRoute(correct: number, n: number): RoutePath {
  return correct >= routeCutoff(n) ? "upper" : "lower";
}

export function modulePassages<P extends { module: string | null }>(
  set: { passages: readonly P[] },
  module: string,
): { passage: P; index: number }[] {
  return set.passages.flatMap((passage, index) => (passage.module === module ? [{ passage, index }] : []));
}

/** Every question of the passages in order, with its group's type for scoring. */
export function questionsOf(passages: readonly RoutablePassage[]): ScorableQuestion[] {
  return passages.flatMap((p) => p.groups.flatMap((g) => g.questions.map((q) => ({ id: q.id, type: g.type, answer: q.answer }))));
}

export function moduleTimeLimitSec(kind: string, module: ModuleName): number {
  const table = moduleMinutes[kind as "reading" | "listening"];
  return (table ? table[module] : 0) * 60;
}

export function routeBand(correct: number, total: number, path: RoutePath): BandEstimate {
  return estimateBand(path === "upper" ? upperRouteBandTable : lowerRouteBandTable, correct, total);
}
