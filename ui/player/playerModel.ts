// What the test player derives from a set and its progress: the visible
// passages, the questions of the taken route, the clock, and the result.
import type { AdaptiveStage } from "../data/drafts";
import type { StoredPassage, StoredSet } from "../data/sets";
import { estimateDefaultBand, type BandEstimate } from "./bands";
import {
  chooseRoute,
  isAdaptiveSet,
  modulePassages,
  questionsOf,
  routeBand,
  type ModuleName,
  type RoutePath,
} from "./routing";
import { isAnswered, scoreAnswers, type Answers, type ScorableQuestion, type ScoreSummary } from "./scoring";
import { stageTimeSec, timeLimitSec } from "./timer";

export interface TestResult {
  score: ScoreSummary;
  band: BandEstimate;
  elapsed: number;
  /** Verdicts of the scored (not reported) questions only. */
  byQuestion: Record<number, boolean>;
  path?: RoutePath;
}

export interface VisiblePassage {
  passage: StoredPassage;
  /** Position in the whole set. */
  index: number;
}

export function currentModule(set: StoredSet, stage: AdaptiveStage | null): ModuleName | null {
  if (!isAdaptiveSet(set)) return null;
  return stage ? stage.path : "router";
}

export function visiblePassages(set: StoredSet, stage: AdaptiveStage | null): VisiblePassage[] {
  const module = currentModule(set, stage);
  return module ? modulePassages(set, module) : set.passages.map((passage, index) => ({ passage, index }));
}

/** The questions of the taken route: router and chosen module for adaptive sets, else all. */
export function routeQuestions(set: StoredSet, stage: AdaptiveStage | null): ScorableQuestion[] {
  if (!isAdaptiveSet(set)) return questionsOf(set.passages);
  return questionsOf(set.passages.filter((p) => p.module === "router" || (stage !== null && p.module === stage.path)));
}

export interface ClockView {
  limit: number | null;
  stageTime: number;
  remaining: number | null;
}

export function clockView(set: StoredSet, stage: AdaptiveStage | null, elapsed: number): ClockView {
  const limit = timeLimitSec(set, stage);
  const stageTime = stageTimeSec(elapsed, stage);
  return { limit, stageTime, remaining: limit === null ? null : limit - stageTime };
}

/** The second-stage path from the router questions that are not reported. */
export function routeFromAnswers(set: StoredSet, answers: Answers, reported: ReadonlySet<number>): RoutePath {
  const routerQuestions = questionsOf(set.passages.filter((p) => p.module === "router")).filter((q) => !reported.has(q.id));
  const { correct } = scoreAnswers(routerQuestions, answers);
  return chooseRoute(correct, routerQuestions.length);
}

/** The first passage of a module in the whole set, or 0 when the module has none. */
export function firstPassageOf(set: StoredSet, module: ModuleName): number {
  return modulePassages(set, module)[0]?.index ?? 0;
}

/** Scores the route without the reported questions and estimates the band. */
export function scoreResult(
  set: StoredSet,
  stage: AdaptiveStage | null,
  answers: Answers,
  reported: ReadonlySet<number>,
  elapsed: number,
): TestResult {
  const adaptive = isAdaptiveSet(set);
  const scored = routeQuestions(set, stage).filter((q) => !reported.has(q.id));
  const score = scoreAnswers(scored, answers);
  const band = adaptive && stage ? routeBand(score.correct, score.total, stage.path) : estimateDefaultBand(score.correct, score.total);
  const byQuestion: Record<number, boolean> = {};
  for (const r of score.results) byQuestion[r.questionId] = r.isCorrect;
  return { score, band, elapsed, byQuestion, ...(adaptive && stage ? { path: stage.path } : {}) };
}

export function countUnanswered(questions: readonly { id: number }[], answers: Answers): number {
  return questions.filter((q) => !isAnswered(answers[q.id])).length;
}

export function countAnsweredOf(questions: readonly { id: number }[], answers: Answers): number {
  return questions.length - countUnanswered(questions, answers);
}
