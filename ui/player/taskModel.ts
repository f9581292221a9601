// The task player's state and every change to it, as a pure reducer. Saves
// and loads happen in taskHooks.ts; the reducer says when the draft must be
// scheduled or deleted, and the hooks do it.
import { restoreTaskDraft } from "../data/draftFit";
import type { PracticeDraft } from "../data/drafts";
import { untranscribedBody, type PracticeEntry } from "../data/entries";
import { formatRelativeTime } from "../data/format";
import { textAfter } from "../common/fieldValue";
import type { StoredSet } from "../data/sets";

export const unevaluableEntryText = "녹음이 저장되지 않은 기록이라 평가할 수 없습니다.";

export interface TaskPlayerState {
  set: StoredSet | null;
  /** A set or entry-list failure: the screen shows only this text. */
  loadError: string | null;
  /** Whether the draft has been looked for (the screen waits for it). */
  opened: boolean;
  passageIdx: number;
  /** Passage id → the unsent answer. */
  answers: Record<string, string>;
  clock: number;
  running: boolean;
  showModel: boolean;
  entries: PracticeEntry[];
  expandedId: number | null;
  busyIds: number[];
  entryErrors: Record<number, string>;
  recorderBusy: boolean;
  recorderError: string;
  revealed: number[];
  notice: string;
  /** Set when the stored draft could not be checked; drafts are off for this visit. */
  draftCheckError: string;
  /** A change of this visit is waiting to be stored in the draft. */
  dirty: boolean;
  /** A failed entry save, shown beside the save buttons. */
  saveError: string;
  /** A failed delete, shown in the entry list. */
  listError: string;
}

export const initialTaskState: TaskPlayerState = {
  set: null,
  loadError: null,
  opened: false,
  passageIdx: 0,
  answers: {},
  clock: 0,
  running: false,
  showModel: false,
  entries: [],
  expandedId: null,
  busyIds: [],
  entryErrors: {},
  recorderBusy: false,
  recorderError: "",
  revealed: [],
  notice: "",
  draftCheckError: "",
  dirty: false,
  saveError: "",
  listError: "",
};

/** How looking for the set's draft ended. */
export type DraftOutcome =
  | { type: "none" }
  | { type: "found"; draft: PracticeDraft }
  | { type: "unreadable"; message: string }
  | { type: "failed"; message: string };

export type TaskAction =
  | { type: "opened"; set: StoredSet; draft: DraftOutcome; now?: Date }
  | { type: "loadFailed"; message: string }
  | { type: "entriesLoaded"; entries: PracticeEntry[] }
  | { type: "selectTask"; index: number }
  | { type: "type"; text: string }
  | { type: "tick" }
  | { type: "toggleClock" }
  | { type: "resetClock" }
  | { type: "toggleModel" }
  | { type: "toggleEntry"; id: number }
  | { type: "reveal"; passageId: number }
  /**
   * `text` is the answer as it was stored; anything typed after it stays:
   * `rest` when the box was cleared already, else the answer without `text`.
   */
  | { type: "entrySaved"; passageId: number; text: string; rest?: string }
  | { type: "entrySaveFailed"; message: string }
  | { type: "deleteStarted" }
  | { type: "deleteFailed"; message: string }
  | { type: "feedbackStarted"; id: number }
  | { type: "feedbackEnded"; id: number; error?: string }
  | { type: "recorderStarted" }
  | { type: "recorderEnded"; error?: string };

export type TaskEffect = { type: "scheduleSave" } | { type: "deleteDraft" };

export interface TaskStep {
  state: TaskPlayerState;
  effects: TaskEffect[];
}

const only = (state: TaskPlayerState, ...effects: TaskEffect[]): TaskStep => ({ state, effects });

export function currentPassage(state: TaskPlayerState) {
  return state.set?.passages[state.passageIdx] ?? null;
}

export function currentAnswer(state: TaskPlayerState): string {
  const passage = currentPassage(state);
  return passage ? (state.answers[String(passage.id)] ?? "") : "";
}

export function hasAnyAnswer(state: TaskPlayerState): boolean {
  return Object.values(state.answers).some((text) => text.trim() !== "");
}

/** The entries of the current task, newest first. */
export function currentEntries(state: TaskPlayerState): PracticeEntry[] {
  const passage = currentPassage(state);
  return passage ? entriesOfTask(state.entries, passage.id) : [];
}

/** The entries of one task, in the order of the list. */
export function entriesOfTask(entries: PracticeEntry[], passageId: number): PracticeEntry[] {
  return entries.filter((entry) => entry.passageId === passageId);
}

/** A recording whose audio never reached the entry: there is nothing to evaluate. */
export function isUnevaluable(entry: Pick<PracticeEntry, "body" | "audio">): boolean {
  return entry.audio === null && entry.body === untranscribedBody;
}

/** What the draft must become now: nothing, deleted (null) or this body. */
export function taskDraftOf(state: TaskPlayerState): PracticeDraft | null | undefined {
  if (!state.dirty || state.draftCheckError !== "") return undefined;
  const answers: Record<string, string> = {};
  for (const [id, text] of Object.entries(state.answers)) if (text.trim() !== "") answers[id] = text;
  if (Object.keys(answers).length === 0) return null;
  return { answers, flagged: [], marked: null, passageIdx: state.passageIdx, elapsedSec: state.clock };
}

function opened(state: TaskPlayerState, set: StoredSet, outcome: DraftOutcome, now: Date): TaskStep {
  const base = { ...state, set, opened: true };
  switch (outcome.type) {
    case "none":
      return only(base);
    case "unreadable":
      return only({ ...base, notice: `${outcome.message} · 읽지 못한 임시저장은 지웠습니다.` }, { type: "deleteDraft" });
    case "failed":
      return only({
        ...base,
        draftCheckError: `임시저장을 확인하지 못해 이 화면에서는 임시저장하지 않습니다: ${outcome.message} · 임시저장은 그대로 두었습니다.`,
      });
    case "found": {
      const answers = restoreTaskDraft(set, outcome.draft);
      if (Object.keys(answers).length === 0) return only(base);
      const last = Math.max(0, set.passages.length - 1);
      const index = Math.min(Math.max(0, Math.trunc(outcome.draft.passageIdx) || 0), last);
      return only({
        ...base,
        answers,
        passageIdx: index,
        clock: Math.max(0, Math.trunc(outcome.draft.elapsedSec) || 0),
        running: false,
        notice: `임시저장한 답안을 불러왔습니다 · ${formatRelativeTime(outcome.draft.updatedAt ?? "", now)} 저장`,
      });
    }
  }
}

const withoutId = (ids: number[], id: number) => ids.filter((other) => other !== id);

export function taskReducer(state: TaskPlayerState, action: TaskAction): TaskStep {
  switch (action.type) {
    case "opened":
      return opened(state, action.set, action.draft, action.now ?? new Date());
    case "loadFailed":
      return only({ ...state, loadError: action.message });
    case "entriesLoaded":
      return only({ ...state, entries: action.entries });
    case "selectTask": {
      if (!state.set || action.index === state.passageIdx) return only(state);
      if (action.index < 0 || action.index >= state.set.passages.length) return only(state);
      const next = { ...state, passageIdx: action.index, clock: 0, running: false, showModel: false, expandedId: null };
      return only({ ...next, dirty: true, saveError: "" }, { type: "scheduleSave" });
    }
    case "type": {
      const passage = currentPassage(state);
      if (!passage) return only(state);
      const answers = { ...state.answers, [String(passage.id)]: action.text };
      const running = state.running || action.text.trim() !== "";
      return only({ ...state, answers, running, dirty: true, notice: "" }, { type: "scheduleSave" });
    }
    case "tick":
      return only(state.running ? { ...state, clock: state.clock + 1 } : state);
    case "toggleClock":
      return only({ ...state, running: !state.running });
    case "resetClock":
      return only({ ...state, clock: 0, running: false });
    case "toggleModel":
      return only({ ...state, showModel: !state.showModel });
    case "toggleEntry":
      return only({ ...state, expandedId: state.expandedId === action.id ? null : action.id });
    case "reveal":
      return only(state.revealed.includes(action.passageId) ? state : { ...state, revealed: [...state.revealed, action.passageId] });
    case "entrySaved": {
      const answers = { ...state.answers };
      const key = String(action.passageId);
      const rest = action.rest ?? textAfter(answers[key] ?? "", action.text);
      if (rest.trim() === "") delete answers[key];
      else answers[key] = rest;
      return only({ ...state, answers, clock: 0, running: false, dirty: true, saveError: "" }, { type: "scheduleSave" });
    }
    case "entrySaveFailed":
      // The answer, the clock and the draft stay as they are.
      return only({ ...state, saveError: action.message });
    case "deleteStarted":
      return only({ ...state, listError: "" });
    case "deleteFailed":
      return only({ ...state, listError: action.message });
    case "feedbackStarted": {
      const entryErrors = { ...state.entryErrors };
      delete entryErrors[action.id];
      const busyIds = state.busyIds.includes(action.id) ? state.busyIds : [...state.busyIds, action.id];
      return only({ ...state, busyIds, entryErrors, expandedId: action.id });
    }
    case "feedbackEnded": {
      const entryErrors = { ...state.entryErrors };
      if (action.error !== undefined) entryErrors[action.id] = action.error;
      return only({ ...state, busyIds: withoutId(state.busyIds, action.id), entryErrors });
    }
    case "recorderStarted":
      return only({ ...state, recorderBusy: true, recorderError: "" });
    case "recorderEnded":
      return only({ ...state, recorderBusy: false, recorderError: action.error ?? "" });
  }
}
