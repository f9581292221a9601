// The test player's ties to the outside: loading the set, checking for a
// draft, the clock, and the saves that `playerReducer` asks for.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { saveAttempt, updateAttemptScore } from "../data/attempts";
import { DraftReadError } from "../data/db";
import { loadDraft } from "../data/drafts";
import { loadSet, setQuestionReported } from "../data/sets";
import { errorText } from "../common/errorText";
import { useStaleGuard } from "../common/staleGuard";
import { useDraftAutosave, type DraftAutosaveHandle } from "./drafts";
import { draftOf, initialPlayerState, playerReducer, type PlayerAction, type PlayerEffect, type PlayerState } from "./playerModel";
import { tickMs } from "./timer";

export type PlayerDispatch = (action: PlayerAction) => void;

/**
 * The player's state with a dispatch that applies `playerReducer` and starts
 * the effects it returns. The latest state lives in a ref as well, so a save
 * started by a change already stores that change, and leaving the screen
 * stores the last state.
 */
export function usePlayerState(testId: number): [PlayerState, PlayerDispatch, DraftAutosaveHandle] {
  const [state, setState] = useState<PlayerState>(initialPlayerState);
  const live = useRef(state);
  const attempt = useRef<Promise<number> | null>(null);
  const autosave = useDraftAutosave(
    testId,
    useCallback(() => draftOf(live.current), []),
  );
  const autosaveRef = useRef(autosave);
  autosaveRef.current = autosave;

  const dispatch = useMemo(() => {
    const apply: PlayerDispatch = (action) => {
      const { state: next, effects } = playerReducer(live.current, action);
      if (next !== live.current) {
        live.current = next;
        setState(next);
      }
      for (const effect of effects) run(effect);
    };
    const failed = (what: "attempt" | "report" | "score") => (e: unknown) =>
      apply({ type: "saveFailed", what, message: errorText(e) });
    const run = (effect: PlayerEffect): void => {
      const saves = autosaveRef.current;
      switch (effect.type) {
        case "scheduleSave":
          return saves.schedule();
        case "flushSave":
          return void saves.flush();
        case "discardDraft":
          return void saves.discard();
        case "storeAttempt": {
          // The last answers are stored first, so they survive a failed attempt.
          if (effect.draft) void saves.flush(effect.draft);
          const stored = saveAttempt(effect.setId, effect.elapsed, effect.correct, effect.band, effect.responses);
          attempt.current = stored;
          stored.catch(failed("attempt"));
          return void saves.discardOnceSaved(stored);
        }
        case "forgetAttempt":
          attempt.current = null;
          return;
        case "storeReport":
          return void setQuestionReported(effect.questionId, effect.reported).catch(failed("report"));
        case "updateScore":
          return void attempt.current?.then(
            (id) => updateAttemptScore(id, effect.correct, effect.band).catch(failed("score")),
            () => {},
          );
      }
    };
    return apply;
  }, []);

  return [state, dispatch, autosave];
}

/** Loads the set once per id; an answer for an id the screen left is dropped. */
export function useSetLoader(testId: number, dispatch: PlayerDispatch): void {
  const beginLoad = useStaleGuard();
  useEffect(() => {
    const isCurrent = beginLoad();
    loadSet(testId).then(
      (set) => isCurrent() && dispatch({ type: "setLoaded", set }),
      (e) => isCurrent() && dispatch({ type: "setFailed", message: errorText(e) }),
    );
  }, [testId, dispatch, beginLoad]);
}

/** Looks for a draft of the set at once; the returned function looks again. */
export function useDraftCheck(testId: number, dispatch: PlayerDispatch): () => void {
  const beginCheck = useStaleGuard();
  const check = useCallback(async () => {
    const isCurrent = beginCheck();
    dispatch({ type: "draftCheckStarted" });
    try {
      const draft = await loadDraft(testId);
      if (isCurrent()) dispatch(draft ? { type: "draftFound", draft } : { type: "noDraft" });
    } catch (e) {
      if (!isCurrent()) return;
      if (e instanceof DraftReadError) dispatch({ type: "draftUnreadable", message: e.message });
      else dispatch({ type: "draftCheckFailed", message: errorText(e) });
    }
  }, [testId, dispatch, beginCheck]);
  useEffect(() => {
    void check();
  }, [check]);
  return useCallback(() => void check(), [check]);
}

/** One tick a second while `running`. */
export function usePlayerClock(running: boolean, dispatch: PlayerDispatch): void {
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => dispatch({ type: "tick" }), tickMs);
    return () => clearInterval(timer);
  }, [running, dispatch]);
}
