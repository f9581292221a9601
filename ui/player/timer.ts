// Time rules of the test player: limits per set and stage, the shown clock.
import type { AdaptiveStage } from "../data/drafts";
import type { ModuleName } from "../data/labels";
import { isAdaptiveSet, moduleTimeLimitSec } from "./routing";

export const secondsPerQuestion = 36;
export const minTimeLimitSec = 180;
export const tickMs = 1000;
export const urgentSec = 300;

interface TimedSet {
  kind: string;
  passages: readonly { module: string | null; groups: readonly { questions: readonly unknown[] }[] }[];
}

function questionCount(set: TimedSet): number {
  return set.passages.reduce((n, p) => n + p.groups.reduce((m, g) => m + g.questions.length, 0), 0);
}

/**
 * The limit of the current stage in seconds, or null when the set has none
 * (non-adaptive Listening counts up without a limit).
 */
export function timeLimitSec(set: TimedSet, stage: AdaptiveStage | null): number | null {
  if (isAdaptiveSet(set)) {
    const module: ModuleName = stage ? stage.path : "router";
    return moduleTimeLimitSec(set.kind, module);
  }
  if (set.kind === "listening") return null;
  return Math.max(minTimeLimitSec, questionCount(set) * secondsPerQuestion);
}

/** Seconds spent in the current stage. */
export function stageTimeSec(elapsedSec: number, stage: AdaptiveStage | null): number {
  return stage ? elapsedSec - stage.routerSec : elapsedSec;
}

/** Whether a draft's own stage has used up its limit; a set without a limit never is. */
export function isOverTime(set: TimedSet, elapsedSec: number, stage: AdaptiveStage | null): boolean {
  const limit = timeLimitSec(set, stage);
  return limit !== null && stageTimeSec(elapsedSec, stage) >= limit;
}

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

/** mm:ss, 00:00 for negative values; minutes past 99 keep all their digits. */
export function formatTimer(seconds: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${pad2(Math.floor(s / 60))}:${pad2(s % 60)}`;
}
