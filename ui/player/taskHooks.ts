// The task player's ties to the outside: loading the set, its draft and its
// entries, the clock, saving entries and recordings, and asking for feedback.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { loadAiSettings } from "../ai/settings";
import { errorText } from "../common/errorText";
import { keepTypedAfter } from "../common/fieldValue";
import { PressGuard } from "../common/pressGuard";
import { useStaleGuard } from "../common/staleGuard";
import { DraftReadError } from "../data/db";
import { loadDraft } from "../data/drafts";
import {
  addPracticeEntry,
  deletePracticeEntry,
  listPracticeEntries,
  saveEntryFeedback,
  saveRecordingEvaluation,
  untranscribedBody,
} from "../data/entries";
import { loadSet } from "../data/sets";
import { useDraftAutosave, type DraftAutosaveHandle } from "./drafts";
import { htmlText } from "../model/htmlContent";
import { evaluateRecording, evaluateTypedAnswer, saveRecordingAudio } from "./taskEvaluation";
import { countAnswerWords } from "./taskHelpers";
import {
  currentAnswer,
  currentPassage,
  initialTaskState,
  isUnevaluable,
  taskDraftOf,
  taskReducer,
  unevaluableEntryText,
  type DraftOutcome,
  type TaskAction,
  type TaskPlayerState,
} from "./taskModel";
import { tickMs } from "./timer";
import type { WavRecording } from "./wav";

export type TaskDispatch = (action: TaskAction) => void;

/** The entry fields feedback is asked for with. */
export interface FeedbackSubject {
  id: number;
  body: string;
  words: number;
  audio: string | null;
  /** The entry's task, for an entry that may not be listed yet. */
  passageId?: number;
}

export interface TaskActions {
  /**
   * Stores what the answer box holds at the press (the current answer without
   * a box), and leaves in the box what was typed into it after the press.
   */
  saveAnswer(withFeedback: boolean, box?: HTMLTextAreaElement | null): Promise<void>;
  /** Resolves whether the recording's entry was stored (its evaluation may still have failed). */
  saveRecording(recording: WavRecording): Promise<boolean>;
  askFeedback(subject: FeedbackSubject): Promise<void>;
  deleteEntry(id: number): Promise<void>;
}

/** State with a dispatch that applies `taskReducer` and runs its draft effects; the latest state also lives in a ref. */
export function useTaskState(testId: number): [TaskPlayerState, TaskDispatch, DraftAutosaveHandle, { current: TaskPlayerState }] {
  const [state, setState] = useState<TaskPlayerState>(initialTaskState);
  const live = useRef(state);
  const autosave = useDraftAutosave(
    testId,
    useCallback(() => taskDraftOf(live.current), []),
  );
  const autosaveRef = useRef(autosave);
  autosaveRef.current = autosave;
  const dispatch = useMemo<TaskDispatch>(
    () => (action) => {
      const { state: next, effects } = taskReducer(live.current, action);
      if (next !== live.current) {
        live.current = next;
        setState(next);
      }
      for (const effect of effects) {
        if (effect.type === "scheduleSave") autosaveRef.current.schedule();
        else void autosaveRef.current.discard();
      }
    },
    [],
  );
  return [state, dispatch, autosave, live];
}

async function draftOutcome(testId: number): Promise<DraftOutcome> {
  try {
    const draft = await loadDraft(testId);
    return draft ? { type: "found", draft } : { type: "none" };
  } catch (e) {
    if (e instanceof DraftReadError) return { type: "unreadable", message: e.message };
    return { type: "failed", message: errorText(e) };
  }
}

/** Loads the set and its draft together, then the entries. */
export function useTaskLoader(testId: number, dispatch: TaskDispatch): () => Promise<void> {
  const beginLoad = useStaleGuard();
  const reloadEntries = useCallback(async () => {
    try {
      dispatch({ type: "entriesLoaded", entries: await listPracticeEntries(testId) });
    } catch (e) {
      dispatch({ type: "loadFailed", message: errorText(e) });
    }
  }, [testId, dispatch]);
  useEffect(() => {
    const isCurrent = beginLoad();
    Promise.all([loadSet(testId), draftOutcome(testId)]).then(
      ([set, draft]) => {
        if (!isCurrent()) return;
        dispatch({ type: "opened", set, draft });
        void reloadEntries();
      },
      (e) => isCurrent() && dispatch({ type: "loadFailed", message: errorText(e) }),
    );
  }, [testId, dispatch, beginLoad, reloadEntries]);
  return reloadEntries;
}

/** One tick a second while the task clock runs. */
export function useTaskClock(running: boolean, dispatch: TaskDispatch): void {
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => dispatch({ type: "tick" }), tickMs);
    return () => clearInterval(timer);
  }, [running, dispatch]);
}

export function useTaskActions(
  live: { current: TaskPlayerState },
  dispatch: TaskDispatch,
  reloadEntries: () => Promise<void>,
): TaskActions {
  return useMemo(() => taskActions(live, dispatch, reloadEntries), [live, dispatch, reloadEntries]);
}

/**
 * Saving, deleting and evaluating entries against the latest state; every
 * outcome is dispatched. A save or an evaluation still running makes another
 * press for the same thing do nothing.
 */
export function taskActions(
  live: { current: TaskPlayerState },
  dispatch: TaskDispatch,
  reloadEntries: () => Promise<void>,
): TaskActions {
  const pressed = new PressGuard();
  const taskOf = (passageId: number) => live.current.set?.passages.find((p) => p.id === passageId) ?? null;

  const askFeedback = (subject: FeedbackSubject) => pressed.run(() => evaluate(subject), `feedback ${subject.id}`).then(() => {});

  const evaluate = async (subject: FeedbackSubject) => {
    const state = live.current;
    const set = state.set;
    const entry = state.entries.find((e) => e.id === subject.id);
    const passage = entry
      ? taskOf(entry.passageId)
      : subject.passageId !== undefined
        ? taskOf(subject.passageId)
        : currentPassage(state);
    if (!set || !passage) return;
    dispatch({ type: "feedbackStarted", id: subject.id });
    if (isUnevaluable({ body: subject.body, audio: subject.audio })) {
      dispatch({ type: "feedbackEnded", id: subject.id, error: unevaluableEntryText });
      return;
    }
    try {
      const settings = loadAiSettings();
      const title = passage.title ?? "";
      const taskText = htmlText(passage.bodyHtml);
      if (subject.audio !== null) {
        const result = await evaluateRecording(settings, subject.audio, title, taskText);
        await saveRecordingEvaluation(subject.id, result.transcript, result.provider, result.model, result.feedback);
      } else {
        const section = set.kind === "speaking" ? "speaking" : "writing";
        const result = await evaluateTypedAnswer(settings, section, title, taskText, subject.body, subject.words);
        await saveEntryFeedback(subject.id, result.provider, result.model, result.feedback);
      }
      await reloadEntries();
      dispatch({ type: "feedbackEnded", id: subject.id });
    } catch (e) {
      dispatch({ type: "feedbackEnded", id: subject.id, error: errorText(e) });
    }
  };

  /** Stores the answer; null when it is blank (a press after the answer was stored and cleared). */
  const storeAnswer = async (box: HTMLTextAreaElement | null | undefined): Promise<FeedbackSubject | null> => {
    const shown = box?.value;
    if (shown !== undefined && shown !== currentAnswer(live.current)) dispatch({ type: "type", text: shown });
    const state = live.current;
    const passage = currentPassage(state);
    const answer = currentAnswer(state);
    const body = answer.trim();
    if (!passage || body === "") return null;
    const words = countAnswerWords(answer);
    let id: number;
    try {
      id = await addPracticeEntry(passage.id, body, words, state.clock);
    } catch (e) {
      dispatch({ type: "entrySaveFailed", message: errorText(e) });
      return null;
    }
    // The box is cleared from what it holds at this moment, in the same turn
    // as the state: a key that reaches it later lands after what stays.
    const boxShowsTask = box && box.isConnected && currentPassage(live.current)?.id === passage.id;
    const rest = boxShowsTask ? keepTypedAfter(box, answer) : undefined;
    dispatch({ type: "entrySaved", passageId: passage.id, text: answer, rest });
    await reloadEntries();
    return id !== 0 ? { id, body, words, audio: null } : null;
  };

  const saveAnswer = async (withFeedback: boolean, box?: HTMLTextAreaElement | null) => {
    // Both save buttons store the same answer, so they share one lock.
    const stored = await pressed.run(() => storeAnswer(box), "answer");
    if (withFeedback && stored) await askFeedback(stored);
  };

  const saveRecording = async (recording: WavRecording) => (await pressed.run(() => storeRecording(recording), "recording")) ?? false;

  const storeRecording = async (recording: WavRecording) => {
    const passage = currentPassage(live.current);
    if (!passage) return false;
    dispatch({ type: "recorderStarted" });
    let id: number;
    let name: string;
    try {
      name = await saveRecordingAudio(recording.wav);
      id = await addPracticeEntry(passage.id, untranscribedBody, 0, recording.seconds, name);
    } catch (e) {
      dispatch({ type: "recorderEnded", error: errorText(e) });
      return false;
    }
    // The list is read again while the evaluation request goes out, not before
    // it (statements run in order, so the list after the feedback still comes last).
    const listed = reloadEntries();
    try {
      await askFeedback({ id, body: "", words: 0, audio: name, passageId: passage.id });
    } finally {
      await listed;
      dispatch({ type: "recorderEnded" });
    }
    return true;
  };

  const deleteEntry = async (id: number) => {
    dispatch({ type: "deleteStarted" });
    try {
      await deletePracticeEntry(id);
    } catch (e) {
      dispatch({ type: "deleteFailed", message: errorText(e) });
      return;
    }
    await reloadEntries();
  };

  return { saveAnswer, saveRecording, askFeedback, deleteEntry };
}
