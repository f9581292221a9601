// The test player's state and its changes, free of any screen: what it derives
// from a set and its progress (visible passages, the questions of the taken
// route, the clock, the result), and `playerReducer`, which turns each event
// into the next state plus the saves the screen must start.
import { restoreTestDraft } from "../data/draftFit";
import type { AdaptiveStage, PracticeDraft } from "../data/drafts";
import type { ModuleName } from "../data/labels";
import type { StoredPassage, StoredSet } from "../data/sets";
import { estimateDefaultBand, type BandEstimate } from "./bands";
import {
  chooseRoute,
  isAdaptiveSet,
  modulePassages,
  questionsOf,
  routeBand,
  type RoutePath,
} from "./routing";
import type { PrintMode, PrintScope } from "./printLayout";
import {
  isAnswered,
  scoreAnswers,
  type Answers,
  type ResponseRecord,
  type ScorableQuestion,
  type ScoreSummary,
} from "./scoring";
import { isOverTime, stageTimeSec, timeLimitSec } from "./timer";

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

/**
 * Unanswered questions the learner can still answer, which the primary button
 * asks about: those of the visible passages (the router's in stage 1, the
 * chosen module's in stage 2, the whole set otherwise). Stage 1 cannot be
 * reopened, so its blanks no longer count once the route is chosen.
 */
export function unansweredNow(set: StoredSet, stage: AdaptiveStage | null, answers: Answers): number {
  return countUnanswered(questionsOf(visiblePassages(set, stage).map((v) => v.passage)), answers);
}

export type DraftCheck =
  | { state: "pending" }
  | { state: "done" }
  | { state: "offered"; draft: PracticeDraft }
  | { state: "failed"; message: string };

/** Everything a try holds; "다시 풀기" returns to this. */
export interface TryState {
  answers: Answers;
  flagged: ReadonlySet<number>;
  marked: Record<number, string>;
  passageIdx: number;
  elapsed: number;
  stage: AdaptiveStage | null;
  result: TestResult | null;
  overTime: boolean;
}

export const freshTry = (): TryState => ({
  answers: {},
  flagged: new Set(),
  marked: {},
  passageIdx: 0,
  elapsed: 0,
  stage: null,
  result: null,
  overTime: false,
});

/** A try continued from a draft fitted to the set as it is now. */
export function tryFromDraft(set: StoredSet, draft: PracticeDraft): TryState {
  const fitted = restoreTestDraft(set, draft);
  const answers: Answers = {};
  for (const [key, value] of Object.entries(fitted.answers)) answers[Number(key)] = value;
  const marked: Record<number, string> = {};
  for (const [key, value] of Object.entries(fitted.marked ?? {})) marked[Number(key)] = value;
  const stage = fitted.stage ?? null;
  return {
    answers,
    flagged: new Set(fitted.flagged),
    marked,
    passageIdx: fitted.passageIdx,
    elapsed: fitted.elapsedSec,
    stage,
    result: null,
    overTime: isOverTime(set, fitted.elapsedSec, stage),
  };
}

export interface PlayerState {
  set: StoredSet | null;
  loadError: string | null;
  draftCheck: DraftCheck;
  /** No resume choice is pending any more. */
  started: boolean;
  run: TryState;
  reported: ReadonlySet<number>;
  examMode: boolean;
  print: { mode: PrintMode; scope: PrintScope };
  confirmOpen: boolean;
  resultError: string | null;
  draftNotice: string | null;
  /** Something worth saving changed in this try. */
  dirty: boolean;
}

export const initialPlayerState: PlayerState = {
  set: null,
  loadError: null,
  draftCheck: { state: "pending" },
  started: false,
  run: freshTry(),
  reported: new Set(),
  examMode: false,
  print: { mode: "questions", scope: "all" },
  confirmOpen: false,
  resultError: null,
  draftNotice: null,
  dirty: false,
};

export type PlayerAction =
  | { type: "setLoaded"; set: StoredSet }
  | { type: "setFailed"; message: string }
  | { type: "draftCheckStarted" }
  | { type: "draftFound"; draft: PracticeDraft }
  | { type: "noDraft" }
  | { type: "draftUnreadable"; message: string }
  | { type: "draftCheckFailed"; message: string }
  | { type: "resume" }
  | { type: "restart" }
  | { type: "tick" }
  | { type: "goTo"; index: number }
  | { type: "answer"; questionId: number; text: string }
  | { type: "toggleFlag"; questionId: number }
  | { type: "mark"; passageId: number; html: string }
  | { type: "toggleReport"; questionId: number }
  | { type: "primary" }
  | { type: "closeConfirm" }
  | { type: "route" }
  | { type: "submit" }
  | { type: "retry" }
  | { type: "toggleExamMode" }
  | { type: "choosePrint"; mode: PrintMode; scope: PrintScope }
  | { type: "saveFailed"; what: "attempt" | "report" | "score"; message: string };

/** Work the screen starts after a change; the state never waits for it. */
export type PlayerEffect =
  | { type: "scheduleSave" }
  | { type: "flushSave" }
  | { type: "discardDraft" }
  | {
      type: "storeAttempt";
      /** The last draft of the try, stored before the attempt; undefined when nothing changed. */
      draft: PracticeDraft | undefined;
      setId: number;
      elapsed: number;
      correct: number;
      band: number;
      responses: ResponseRecord[];
    }
  | { type: "forgetAttempt" }
  | { type: "storeReport"; questionId: number; reported: boolean }
  | { type: "updateScore"; correct: number; band: number };

export interface PlayerTransition {
  state: PlayerState;
  effects: PlayerEffect[];
}

const failurePrefixes: Record<"attempt" | "report" | "score", string> = {
  attempt: "기록 저장 실패: ",
  report: "신고 저장 실패: ",
  score: "점수 갱신 실패: ",
};

/** The clock runs while the set is loaded, the try started, and neither a result nor the over-time state holds. */
export function isRunning(state: PlayerState): boolean {
  return state.set !== null && state.started && !state.run.result && !state.run.overTime;
}

/** The draft to store: nothing before the start, after submission or while nothing changed. */
export function draftOf(state: PlayerState): PracticeDraft | undefined {
  const { run } = state;
  if (!state.started || run.result || !state.dirty) return undefined;
  return {
    answers: Object.fromEntries(Object.entries(run.answers)),
    flagged: [...run.flagged],
    marked: Object.keys(run.marked).length > 0 ? { ...run.marked } : null,
    passageIdx: run.passageIdx,
    elapsedSec: run.elapsed,
    ...(run.stage ? { stage: run.stage } : {}),
  };
}

const unchanged = (state: PlayerState): PlayerTransition => ({ state, effects: [] });

function changeTry(state: PlayerState, change: Partial<TryState>): PlayerTransition {
  return { state: { ...state, run: { ...state.run, ...change }, dirty: true }, effects: [{ type: "scheduleSave" }] };
}

function startPlaying(state: PlayerState, change: Partial<PlayerState> = {}): PlayerState {
  return { ...state, started: true, draftCheck: { state: "done" }, ...change };
}

export function playerReducer(state: PlayerState, action: PlayerAction): PlayerTransition {
  const { set, run } = state;
  switch (action.type) {
    case "setLoaded":
      return unchanged({ ...state, set: action.set, reported: new Set(action.set.reported) });
    case "setFailed":
      return unchanged({ ...state, loadError: action.message });
    case "draftCheckStarted":
      return unchanged({ ...state, draftCheck: { state: "pending" } });
    case "draftFound":
      return unchanged({ ...state, draftCheck: { state: "offered", draft: action.draft } });
    case "noDraft":
      return unchanged(startPlaying(state));
    case "draftUnreadable":
      return {
        state: startPlaying(state, {
          draftNotice: `${action.message} · 처음부터 시작합니다 (읽지 못한 임시저장은 지웠습니다).`,
        }),
        effects: [{ type: "discardDraft" }],
      };
    case "draftCheckFailed":
      return unchanged({ ...state, draftCheck: { state: "failed", message: action.message } });
    case "resume": {
      if (!set || state.started || state.draftCheck.state !== "offered") return unchanged(state);
      const resumed = tryFromDraft(set, state.draftCheck.draft);
      return {
        state: startPlaying(state, { run: resumed, dirty: true, confirmOpen: resumed.overTime }),
        effects: [{ type: "scheduleSave" }],
      };
    }
    case "restart":
      if (state.started) return unchanged(state);
      return { state: startPlaying(state), effects: [{ type: "discardDraft" }] };
    case "tick":
      return tick(state);
    case "goTo":
      if (action.index === run.passageIdx) return unchanged(state);
      // A passage change is saved at once.
      return { state: { ...state, run: { ...run, passageIdx: action.index } }, effects: [{ type: "flushSave" }] };
    case "answer":
      return changeTry(state, { answers: { ...run.answers, [action.questionId]: action.text } });
    case "toggleFlag": {
      const flagged = new Set(run.flagged);
      if (!flagged.delete(action.questionId)) flagged.add(action.questionId);
      return changeTry(state, { flagged });
    }
    case "mark":
      return changeTry(state, { marked: { ...run.marked, [action.passageId]: action.html } });
    case "toggleReport":
      return toggleReport(state, action.questionId);
    case "primary":
      if (!set || run.result) return unchanged(state);
      if ((isAdaptiveSet(set) && !run.stage) || unansweredNow(set, run.stage, run.answers) > 0)
        return unchanged({ ...state, confirmOpen: true });
      return submit(state);
    case "closeConfirm":
      return unchanged({ ...state, confirmOpen: false });
    case "route":
      return route(state);
    case "submit":
      return submit(state);
    case "retry":
      return {
        state: { ...state, run: freshTry(), resultError: null, confirmOpen: false, dirty: false },
        effects: [{ type: "forgetAttempt" }],
      };
    case "toggleExamMode":
      return unchanged({ ...state, examMode: !state.examMode });
    case "choosePrint":
      return unchanged({ ...state, print: { mode: action.mode, scope: action.scope } });
    case "saveFailed":
      return unchanged({ ...state, resultError: failurePrefixes[action.what] + action.message });
  }
}

// One second more; a stage whose time is up routes (stage 1) or is submitted, without asking.
function tick(state: PlayerState): PlayerTransition {
  if (!isRunning(state)) return unchanged(state);
  const set = state.set!;
  const ticked: PlayerState = { ...state, run: { ...state.run, elapsed: state.run.elapsed + 1 } };
  const clock = clockView(set, ticked.run.stage, ticked.run.elapsed);
  if (clock.limit === null || clock.stageTime < clock.limit) return unchanged(ticked);
  return isAdaptiveSet(set) && !ticked.run.stage ? route(ticked) : submit(ticked);
}

function route(state: PlayerState): PlayerTransition {
  const { set, run } = state;
  if (!set || run.stage || !isAdaptiveSet(set)) return unchanged(state);
  const path = routeFromAnswers(set, run.answers, state.reported);
  // Routing ends an over-time first stage: the second stage runs on its own clock.
  const routed: TryState = {
    ...run,
    stage: { path, routerSec: run.elapsed },
    passageIdx: firstPassageOf(set, path),
    overTime: false,
  };
  return { state: { ...state, run: routed, confirmOpen: false, dirty: true }, effects: [{ type: "flushSave" }] };
}

function submit(state: PlayerState): PlayerTransition {
  const { set, run } = state;
  if (!set || run.result) return unchanged(state);
  const result = scoreResult(set, run.stage, run.answers, state.reported, run.elapsed);
  // Every route question gets a stored response, reported ones included.
  const responses = scoreAnswers(routeQuestions(set, run.stage), run.answers).results;
  return {
    state: { ...state, run: { ...run, result, overTime: false }, confirmOpen: false },
    effects: [
      {
        type: "storeAttempt",
        draft: draftOf(state),
        setId: set.id,
        elapsed: run.elapsed,
        correct: result.score.correct,
        band: result.band.band,
        responses,
      },
    ],
  };
}

function toggleReport(state: PlayerState, questionId: number): PlayerTransition {
  const reported = new Set(state.reported);
  const nowReported = !reported.delete(questionId);
  if (nowReported) reported.add(questionId);
  const effects: PlayerEffect[] = [{ type: "storeReport", questionId, reported: nowReported }];
  const { set, run } = state;
  if (!set || !run.result) return { state: { ...state, reported }, effects };
  const rescored = scoreResult(set, run.stage, run.answers, reported, run.result.elapsed);
  effects.push({ type: "updateScore", correct: rescored.score.correct, band: rescored.band.band });
  return { state: { ...state, reported, run: { ...run, result: rescored } }, effects };
}
