import { describe, expect, it } from "vitest";
import type { PracticeDraft } from "../data/drafts";
import type { StoredSet } from "../data/sets";
import { adaptiveReading, mcqPassage, storedSet } from "./printFixtures";
import {
  draftOf,
  initialPlayerState,
  isRunning,
  playerReducer,
  type PlayerAction,
  type PlayerEffect,
  type PlayerState,
  unansweredNow,
} from "./playerModel";

interface Played {
  state: PlayerState;
  effects: PlayerEffect[];
}

function play(from: PlayerState, ...actions: PlayerAction[]): Played {
  let state = from;
  const effects: PlayerEffect[] = [];
  for (const action of actions) {
    const step = playerReducer(state, action);
    state = step.state;
    effects.push(...step.effects);
  }
  return { state, effects };
}

const ticks = (n: number): PlayerAction[] => Array.from({ length: n }, () => ({ type: "tick" }));

/** A player that loaded `set` and found no draft. */
function started(set: StoredSet): PlayerState {
  return play(initialPlayerState, { type: "setLoaded", set }, { type: "noDraft" }).state;
}

const questionsOf = (set: StoredSet, module: string | null = null) =>
  set.passages.filter((p) => module === null || p.module === module).flatMap((p) => p.groups.flatMap((g) => g.questions));

/** Answers the first `right` questions with their key and the rest wrongly. */
function answerActions(questions: readonly { id: number; answer: string[] }[], right: number): PlayerAction[] {
  return questions.map((q, i) => ({ type: "answer", questionId: q.id, text: i < right ? q.answer[0] : "D" }));
}

const effectTypes = (effects: PlayerEffect[]) => effects.map((e) => e.type);

describe("opening", () => {
  it("starts at once without a draft, with the set's reported questions", () => {
    const set = { ...adaptiveReading(), reported: [3] };
    const state = started(set);
    expect(isRunning(state)).toBe(true);
    expect([...state.reported]).toEqual([3]);
    expect(draftOf(state)).toBeUndefined();
  });

  it("deletes an unreadable draft and starts fresh with a notice", () => {
    const { state, effects } = play(
      initialPlayerState,
      { type: "setLoaded", set: adaptiveReading() },
      { type: "draftUnreadable", message: "임시저장을 읽지 못했습니다" },
    );
    expect(state.started).toBe(true);
    expect(state.draftNotice).toBe("임시저장을 읽지 못했습니다 · 처음부터 시작합니다 (읽지 못한 임시저장은 지웠습니다).");
    expect(effectTypes(effects)).toEqual(["discardDraft"]);
  });

  it("keeps the draft when the check fails and looks again on retry", () => {
    const failed = play(initialPlayerState, { type: "draftCheckFailed", message: "busy" }).state;
    expect(failed.draftCheck).toEqual({ state: "failed", message: "busy" });
    const again = play(failed, { type: "draftCheckStarted" });
    expect(again.state.draftCheck).toEqual({ state: "pending" });
    expect(again.effects).toEqual([]);
  });
});

describe("resume and restart", () => {
  const set = adaptiveReading();
  const [router1, router2] = questionsOf(set, "router");
  const offered = (draft: PracticeDraft) =>
    play(initialPlayerState, { type: "setLoaded", set }, { type: "draftFound", draft }).state;
  const draft = (more: Partial<PracticeDraft>): PracticeDraft => ({
    answers: { [router1.id]: "A", [router2.id]: "B", 9999: "A" },
    flagged: [router2.id],
    marked: null,
    passageIdx: 0,
    elapsedSec: 100,
    ...more,
  });

  it.each([
    ["stage 1 within its time", draft({}), false, 100],
    ["stage 1 past 12:00", draft({ elapsedSec: 720 }), true, 720],
    ["stage 2 past the upper module's 9:00", draft({ elapsedSec: 800, stage: { path: "upper", routerSec: 260 } }), true, 800],
    ["stage 2 within its time", draft({ elapsedSec: 790, stage: { path: "upper", routerSec: 260 } }), false, 790],
  ])("resumes a %s draft", (_, saved, overTime, elapsed) => {
    const { state, effects } = play(offered(saved), { type: "resume" });
    expect(state.run.answers).toEqual({ [router1.id]: "A", [router2.id]: "B" });
    expect([...state.run.flagged]).toEqual([router2.id]);
    expect(state.run.overTime).toBe(overTime);
    expect(state.confirmOpen).toBe(overTime);
    expect(isRunning(state)).toBe(!overTime);
    expect(effectTypes(effects)).toEqual(["scheduleSave"]);
    // An over-time draft is neither ticked on nor submitted by itself.
    const later = play(state, ...ticks(5)).state;
    expect(later.run.elapsed).toBe(overTime ? elapsed : elapsed + 5);
    expect(later.run.result).toBeNull();
  });

  it("routes an over-time stage-1 draft into a running second stage", () => {
    const resumed = play(offered(draft({ elapsedSec: 720 })), { type: "resume" }).state;
    const { state } = play(resumed, { type: "route" });
    expect(state.run.stage).toEqual({ path: "lower", routerSec: 720 });
    expect(state.run.passageIdx).toBe(1);
    expect(isRunning(state)).toBe(true);
    expect(draftOf(state)?.stage).toEqual({ path: "lower", routerSec: 720 });
  });

  it("restart deletes the draft and starts a fresh try", () => {
    const { state, effects } = play(offered(draft({})), { type: "restart" });
    expect(state.started).toBe(true);
    expect(state.run.answers).toEqual({});
    expect(effectTypes(effects)).toEqual(["discardDraft"]);
  });
});

describe("routing", () => {
  const set = adaptiveReading();
  const router = questionsOf(set, "router");

  it.each([
    [6, [], "upper"],
    [5, [], "lower"],
    // Two reported router questions: n = 8, cut-off 5; the reported ones were answered right.
    [7, [0, 1], "upper"],
    [6, [0, 1], "lower"],
    [0, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], "upper"],
  ])("%i right with reported %j routes to %s", (right, reportedAt, path) => {
    const reported = reportedAt.map((i) => router[i].id);
    const base = { ...started(set), reported: new Set(reported) };
    const { state, effects } = play(base, ...answerActions(router, right), ...ticks(30), { type: "primary" });
    expect(state.confirmOpen).toBe(true);
    const routed = play(state, { type: "route" });
    expect(routed.state.run.stage).toEqual({ path, routerSec: 30 });
    expect(routed.state.run.passageIdx).toBe(path === "upper" ? 2 : 1);
    expect(routed.state.confirmOpen).toBe(false);
    expect(effectTypes(routed.effects)).toEqual(["flushSave"]);
    expect(effects.every((e) => e.type === "scheduleSave")).toBe(true);
    // Routing happens once.
    expect(play(routed.state, { type: "route" }).state).toBe(routed.state);
  });
});

describe("the stage-2 confirmation", () => {
  const set = adaptiveReading();
  const router = questionsOf(set, "router");
  const upper = questionsOf(set, "upper");
  // Stage 1 left with four blanks, routed upper (6 of the 6 answered are right).
  const stageTwo = () => {
    const answered = play(started(set), ...answerActions(router.slice(0, 6), 6), { type: "primary" }).state;
    return play(answered, { type: "route" }).state;
  };

  it("counts only the chosen module's blanks, not the first stage's that can no longer be reached", () => {
    const state = stageTwo();
    expect(state.run.stage?.path).toBe("upper");
    expect(unansweredNow(set, null, state.run.answers)).toBe(4);
    expect(unansweredNow(set, state.run.stage, state.run.answers)).toBe(upper.length);
    const oneLeft = play(state, ...answerActions(upper.slice(1), 5), { type: "primary" }).state;
    expect(unansweredNow(set, oneLeft.run.stage, oneLeft.run.answers)).toBe(1);
    expect(oneLeft.confirmOpen).toBe(true);
    expect(oneLeft.run.result).toBeNull();
  });

  it("submits at once when every question of the chosen module is answered", () => {
    const { state, effects } = play(stageTwo(), ...answerActions(upper, 6), { type: "primary" });
    expect(state.confirmOpen).toBe(false);
    // The four stage-1 blanks still count as wrong in the score.
    expect(state.run.result?.score).toMatchObject({ correct: 12, total: 16 });
    expect(effectTypes(effects)).toContain("storeAttempt");
  });
});

describe("the clock and time-up", () => {
  it("routes stage 1 at 12:00 and submits stage 2 at its own 9:00, storing the total time", () => {
    const set = adaptiveReading();
    const router = questionsOf(set, "router");
    const stageOne = play(started(set), ...answerActions(router, 6), ...ticks(719));
    expect(stageOne.state.run.stage).toBeNull();
    const routed = play(stageOne.state, { type: "tick" });
    expect(routed.state.run.stage).toEqual({ path: "upper", routerSec: 720 });
    expect(routed.state.confirmOpen).toBe(false);
    const done = play(routed.state, ...ticks(540));
    const result = done.state.run.result!;
    expect(result).not.toBeNull();
    expect(result.elapsed).toBe(1260);
    expect(result.path).toBe("upper");
    // Unanswered stage-2 questions count as wrong.
    expect(result.score).toMatchObject({ correct: 6, total: 16 });
    const stored = done.effects.find((e) => e.type === "storeAttempt");
    expect(stored).toMatchObject({ elapsed: 1260, correct: 6 });
    expect(isRunning(done.state)).toBe(false);
    expect(play(done.state, { type: "tick" }).state).toBe(done.state);
  });

  it("submits a plain Reading set at max(180, 36 × n) seconds", () => {
    const set = storedSet("reading", [mcqPassage(1, 3)]);
    const before = play(started(set), ...ticks(179)).state;
    expect(before.run.result).toBeNull();
    const after = play(before, { type: "tick" }).state;
    expect(after.run.result?.score).toMatchObject({ correct: 0, total: 3 });
    expect(after.run.result?.elapsed).toBe(180);
  });

  it("lets a plain Listening set count up without a limit", () => {
    const set = storedSet("listening", [mcqPassage(1, 3)]);
    const state = play(started(set), ...ticks(5000)).state;
    expect(state.run.elapsed).toBe(5000);
    expect(state.run.result).toBeNull();
  });

  it("does not tick before the set is loaded or while the resume choice is pending", () => {
    const loading = play(initialPlayerState, { type: "noDraft" }, { type: "tick" }).state;
    expect(loading.run.elapsed).toBe(0);
    const pending = play(
      initialPlayerState,
      { type: "setLoaded", set: adaptiveReading() },
      { type: "draftFound", draft: { answers: {}, flagged: [], marked: null, passageIdx: 0, elapsedSec: 5 } },
      { type: "tick" },
    ).state;
    expect(pending.run.elapsed).toBe(0);
  });
});

describe("submission, scoring and reports", () => {
  const set = { ...storedSet("reading", [mcqPassage(1, 4)]), ai: true };
  const questions = questionsOf(set);

  it("asks before submitting while questions are unanswered, else submits at once", () => {
    const partly = play(started(set), ...answerActions(questions.slice(0, 3), 3), { type: "primary" });
    expect(partly.state.confirmOpen).toBe(true);
    expect(partly.state.run.result).toBeNull();
    const all = play(started(set), ...answerActions(questions, 3), { type: "primary" });
    expect(all.state.run.result?.score).toMatchObject({ correct: 3, total: 4 });
  });

  it("stores the last draft and a response for every question, reported ones included", () => {
    const answered = play(started(set), ...answerActions(questions, 2), { type: "toggleReport", questionId: questions[0].id });
    expect(effectTypes(answered.effects).slice(-1)).toEqual(["storeReport"]);
    const { state, effects } = play(answered.state, { type: "submit" });
    expect(state.run.result?.score).toMatchObject({ correct: 1, total: 3 });
    const stored = effects.find((e) => e.type === "storeAttempt");
    if (stored?.type !== "storeAttempt") throw new Error("no attempt stored");
    expect(stored.responses.map((r) => r.questionId)).toEqual(questions.map((q) => q.id));
    expect(stored.draft?.answers).toEqual(Object.fromEntries(questions.map((q, i) => [String(q.id), i < 2 ? "A" : "D"])));
    expect(draftOf(state)).toBeUndefined();
    expect(play(state, { type: "submit" }).state).toBe(state);
  });

  it("rescores after a report toggled once submitted, and back", () => {
    const submitted = play(started(set), ...answerActions(questions, 2), { type: "submit" }).state;
    expect(submitted.run.result?.score).toMatchObject({ correct: 2, total: 4 });
    const reported = play(submitted, { type: "toggleReport", questionId: questions[3].id });
    expect(reported.state.run.result?.score).toMatchObject({ correct: 2, total: 3 });
    expect(reported.state.run.result?.byQuestion[questions[3].id]).toBeUndefined();
    expect(reported.effects).toEqual([
      { type: "storeReport", questionId: questions[3].id, reported: true },
      { type: "updateScore", correct: 2, band: reported.state.run.result!.band.band },
    ]);
    const back = play(reported.state, { type: "toggleReport", questionId: questions[3].id }).state;
    expect(back.run.result?.score).toMatchObject({ correct: 2, total: 4 });
  });

  it.each([
    ["attempt", "기록 저장 실패: disk full"],
    ["report", "신고 저장 실패: disk full"],
    ["score", "점수 갱신 실패: disk full"],
  ] as const)("shows a failed %s save", (what, text) => {
    expect(play(started(set), { type: "saveFailed", what, message: "disk full" }).state.resultError).toBe(text);
  });

  it("retry starts a clean try and keeps reports and exam mode", () => {
    const done = play(
      started(set),
      { type: "toggleExamMode" },
      { type: "toggleReport", questionId: questions[0].id },
      ...answerActions(questions, 4),
      { type: "toggleFlag", questionId: questions[1].id },
      { type: "goTo", index: 0 },
      ...ticks(7),
      { type: "submit" },
      { type: "saveFailed", what: "attempt", message: "x" },
    ).state;
    const { state, effects } = play(done, { type: "retry" });
    expect(state.run).toMatchObject({ answers: {}, elapsed: 0, result: null, stage: null, passageIdx: 0 });
    expect(state.run.flagged.size).toBe(0);
    expect(state.resultError).toBeNull();
    expect(state.examMode).toBe(true);
    expect([...state.reported]).toEqual([questions[0].id]);
    expect(effectTypes(effects)).toEqual(["forgetAttempt"]);
    expect(draftOf(state)).toBeUndefined();
    expect(isRunning(state)).toBe(true);
  });
});

describe("drafts", () => {
  const set = adaptiveReading();
  const passageId = set.passages[0].id;

  it("saves changes later and a passage change at once, carrying flags, marks and stage", () => {
    const changed = play(
      started(set),
      { type: "answer", questionId: questionsOf(set)[0].id, text: "B" },
      { type: "toggleFlag", questionId: 5 },
      { type: "mark", passageId, html: "<p><mark>Body</mark></p>" },
    );
    expect(effectTypes(changed.effects)).toEqual(["scheduleSave", "scheduleSave", "scheduleSave"]);
    expect(play(changed.state, { type: "goTo", index: 0 }).effects).toEqual([]);
    const moved = play(changed.state, { type: "route" }, ...ticks(3));
    expect(draftOf(moved.state)).toEqual({
      answers: { [String(questionsOf(set)[0].id)]: "B" },
      flagged: [5],
      marked: { [passageId]: "<p><mark>Body</mark></p>" },
      passageIdx: 1,
      elapsedSec: 3,
      stage: { path: "lower", routerSec: 0 },
    });
  });
});
