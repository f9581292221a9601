import { describe, expect, it } from "vitest";
import type { PracticeEntry } from "../data/entries";
import { passage, storedSet } from "./printFixtures";
import {
  currentAnswer,
  currentEntries,
  initialTaskState,
  isUnevaluable,
  taskDraftOf,
  taskReducer,
  type DraftOutcome,
  type TaskAction,
  type TaskEffect,
  type TaskPlayerState,
} from "./taskModel";

const set = storedSet("writing", [passage([], { title: "Write an Email" }), passage([], { title: "Academic Discussion" })]);
const [email, discussion] = set.passages;

function play(from: TaskPlayerState, ...actions: TaskAction[]): { state: TaskPlayerState; effects: TaskEffect[] } {
  let state = from;
  const effects: TaskEffect[] = [];
  for (const action of actions) {
    const step = taskReducer(state, action);
    state = step.state;
    effects.push(...step.effects);
  }
  return { state, effects };
}

const open = (draft: DraftOutcome = { type: "none" }) =>
  play(initialTaskState, { type: "opened", set, draft, now: new Date("2026-03-01T10:05:00Z") });
const ticks = (n: number): TaskAction[] => Array.from({ length: n }, () => ({ type: "tick" }));

describe("opening with a draft", () => {
  it("restores answers of existing passages, the clamped index and the stopped clock", () => {
    const draft = {
      answers: { [discussion.id]: "half written", 99999: "gone passage" },
      flagged: [],
      marked: null,
      passageIdx: 7,
      elapsedSec: 95,
      updatedAt: "2026-03-01 10:00:00",
    };
    const { state, effects } = open({ type: "found", draft });
    expect(state.answers).toEqual({ [discussion.id]: "half written" });
    expect([state.passageIdx, state.clock, state.running]).toEqual([1, 95, false]);
    expect(state.notice).toBe("임시저장한 답안을 불러왔습니다 · 5분 전 저장");
    expect(effects).toEqual([]);
    // The next keystroke clears the notice.
    expect(play(state, { type: "type", text: "half written." }).state.notice).toBe("");
  });

  it("ignores a draft whose answers all belong to removed passages", () => {
    const draft = { answers: { 99999: "x" }, flagged: [], marked: null, passageIdx: 1, elapsedSec: 30 };
    const { state } = open({ type: "found", draft });
    expect([state.answers, state.passageIdx, state.clock, state.notice]).toEqual([{}, 0, 0, ""]);
  });

  it("deletes an unreadable draft and says so", () => {
    const { state, effects } = open({ type: "unreadable", message: "임시저장을 읽지 못했습니다" });
    expect(state.notice).toBe("임시저장을 읽지 못했습니다 · 읽지 못한 임시저장은 지웠습니다.");
    expect(effects).toEqual([{ type: "deleteDraft" }]);
  });

  it("switches drafts off when the check fails, so nothing is written this visit", () => {
    const { state } = open({ type: "failed", message: "database is locked" });
    expect(state.draftCheckError).toBe(
      "임시저장을 확인하지 못해 이 화면에서는 임시저장하지 않습니다: database is locked · 임시저장은 그대로 두었습니다.",
    );
    expect(taskDraftOf(play(state, { type: "type", text: "answer" }).state)).toBeUndefined();
  });
});

describe("typing, the clock and task switches", () => {
  it("starts the clock only on non-empty text and counts while it runs", () => {
    let { state } = open();
    state = play(state, { type: "type", text: "   " }, ...ticks(3)).state;
    expect([state.running, state.clock]).toEqual([false, 0]);
    state = play(state, { type: "type", text: "Dear" }, ...ticks(3)).state;
    expect([state.running, state.clock]).toEqual([true, 3]);
    state = play(state, { type: "toggleClock" }, ...ticks(2)).state;
    expect([state.running, state.clock]).toEqual([false, 3]);
    state = play(state, { type: "resetClock" }).state;
    expect([state.running, state.clock]).toEqual([false, 0]);
  });

  it("keeps each task's answer, and a switch resets the clock, hides the model answer and collapses entries", () => {
    const { state, effects } = play(
      open().state,
      { type: "type", text: "email text" },
      ...ticks(4),
      { type: "toggleModel" },
      { type: "toggleEntry", id: 3 },
      { type: "selectTask", index: 1 },
    );
    expect([state.passageIdx, state.clock, state.running, state.showModel, state.expandedId]).toEqual([1, 0, false, false, null]);
    expect(currentAnswer(state)).toBe("");
    expect(state.answers[email.id]).toBe("email text");
    expect(effects).toEqual([{ type: "scheduleSave" }, { type: "scheduleSave" }]);
    expect(play(state, { type: "selectTask", index: 5 }).state.passageIdx).toBe(1);
  });
});

describe("the draft", () => {
  it("is nothing before the first change, then only the non-blank answers, then deleted when all are cleared", () => {
    const { state } = open();
    expect(taskDraftOf(state)).toBeUndefined();
    const typed = play(state, { type: "type", text: "email text" }, { type: "selectTask", index: 1 }, { type: "type", text: "  " }, ...ticks(2)).state;
    expect(taskDraftOf(typed)).toEqual({ answers: { [email.id]: "email text" }, flagged: [], marked: null, passageIdx: 1, elapsedSec: 0 });
    const cleared = play(typed, { type: "selectTask", index: 0 }, { type: "type", text: "" }).state;
    expect(taskDraftOf(cleared)).toBeNull();
  });
});

describe("saving entries", () => {
  it("a stored entry clears this task's answer and stops the clock", () => {
    const typed = play(open().state, { type: "type", text: "email text" }, ...ticks(5)).state;
    const { state, effects } = play(typed, { type: "entrySaved", passageId: email.id, text: "email text" });
    expect([currentAnswer(state), state.clock, state.running]).toEqual(["", 0, false]);
    expect(taskDraftOf(state)).toBeNull();
    expect(effects).toEqual([{ type: "scheduleSave" }]);
  });

  it.each([
    ["keeps the keys typed after the press", "email text and more", " and more"],
    ["drops blanks typed after the press", "email text  ", ""],
    ["keeps an answer changed in another way whole", "email tex", "email tex"],
  ])("a stored entry %s", (_case, shown, left) => {
    const { state } = play(open().state, { type: "type", text: shown }, { type: "entrySaved", passageId: email.id, text: "email text" });
    expect(currentAnswer(state)).toBe(left);
    expect(taskDraftOf(state)).toEqual(left === "" ? null : expect.objectContaining({ answers: { [email.id]: left } }));
  });

  it("a failed save keeps the answer, the clock and the draft, and shows its error by the buttons", () => {
    const typed = play(open().state, { type: "type", text: "email text" }, ...ticks(5)).state;
    const { state, effects } = play(typed, { type: "entrySaveFailed", message: "disk I/O error" });
    expect([state.saveError, state.loadError, currentAnswer(state), state.clock, state.running]).toEqual([
      "disk I/O error",
      null,
      "email text",
      5,
      true,
    ]);
    expect(taskDraftOf(state)).toEqual(taskDraftOf(typed));
    expect(effects).toEqual([]);
  });

  it("a failed delete shows its error in the list and keeps the screen", () => {
    const { state } = play(open().state, { type: "deleteFailed", message: "database is locked" });
    expect([state.listError, state.loadError]).toEqual(["database is locked", null]);
    expect(play(state, { type: "deleteStarted" }).state.listError).toBe("");
  });
});

describe("feedback and the recorder", () => {
  const entry = (id: number, more: Partial<PracticeEntry> = {}): PracticeEntry => ({
    id,
    passageId: email.id,
    body: "text",
    wordCount: 1,
    durationSec: null,
    createdAt: "2026-03-01 10:00:00",
    feedback: null,
    audio: null,
    ...more,
  });

  it("tracks busy entries and their errors, expanding the one asked about", () => {
    let { state } = play(open().state, { type: "entriesLoaded", entries: [entry(2), entry(1), entry(3, { passageId: discussion.id })] });
    expect(currentEntries(state).map((e) => e.id)).toEqual([2, 1]);
    state = play(state, { type: "feedbackStarted", id: 2 }, { type: "feedbackStarted", id: 1 }).state;
    expect([state.busyIds, state.expandedId]).toEqual([[2, 1], 1]);
    state = play(state, { type: "feedbackEnded", id: 2, error: "응답 시간이 초과되었습니다." }, { type: "feedbackEnded", id: 1 }).state;
    expect([state.busyIds, state.entryErrors]).toEqual([[], { 2: "응답 시간이 초과되었습니다." }]);
    // Asking again clears the old error.
    expect(play(state, { type: "feedbackStarted", id: 2 }).state.entryErrors).toEqual({});
  });

  it("marks the recorder busy and keeps its last error", () => {
    const { state } = play(open().state, { type: "recorderStarted" }, { type: "recorderEnded", error: "녹음 파일을 찾을 수 없습니다." });
    expect([state.recorderBusy, state.recorderError]).toEqual([false, "녹음 파일을 찾을 수 없습니다."]);
    expect(play(state, { type: "recorderStarted" }).state).toMatchObject({ recorderBusy: true, recorderError: "" });
  });

  it.each([
    ["placeholder without audio", "(녹음 답변 · 받아쓰기 전)", null, true],
    ["placeholder with audio", "(녹음 답변 · 받아쓰기 전)", "aud-0123456789abcdef0123456789abcdef.wav", false],
    ["typed text", "(녹음 답변 · 받아쓰기 전) and more", null, false],
  ])("isUnevaluable: %s", (_name, body, audio, expected) => {
    expect(isUnevaluable({ body, audio })).toBe(expected);
  });
});
