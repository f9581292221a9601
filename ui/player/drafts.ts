// Automatic draft saves of a player: a change is stored 1 s after the last
// change, but never later than 10 s after the first unsaved one; leaving the
// player or closing the window stores the latest draft at once.
import { useEffect, useMemo, useRef, useState } from "react";
import { deleteDraft, saveDraft, type PracticeDraft } from "../data/drafts";
import { errorText } from "../common/errorText";
import { registerCloseSave } from "../common/closeSave";
import { queueSave, saveAttemptThenClearDraft } from "../data/saveQueue";

export const draftSaveDelayMs = 1000;
export const draftSaveMaxWaitMs = 10_000;
export const savedNoticeMs = 3000;

/** Nothing to do (undefined), delete the draft (null), or the draft to store. */
export type DraftGetter = () => PracticeDraft | null | undefined;

export interface DraftAutosaveState {
  savedAt: Date | null;
  error: string | null;
}

/** The timing and error bookkeeping of one player's draft, free of any screen. */
export class DraftAutosave {
  savedAt: Date | null = null;
  error: string | null = null;
  private plan: ReturnType<typeof setTimeout> | undefined;
  private firstChangeAt: number | null = null;
  private savedNoticeTimer: ReturnType<typeof setTimeout> | undefined;
  /** Changes scheduled so far: a save press knows whether one came while it stored. */
  private changes = 0;

  constructor(
    private readonly setId: number,
    private readonly getter: DraftGetter,
    private readonly onStateChange: (state: DraftAutosaveState) => void = () => {},
  ) {}

  schedule(): void {
    this.changes += 1;
    // The notice of a manual save holds only until the next change.
    this.dropSavedNotice();
    const now = Date.now();
    this.firstChangeAt ??= now;
    this.cancelPlan(false);
    const wait = Math.max(0, Math.min(draftSaveDelayMs, this.firstChangeAt + draftSaveMaxWaitMs - now));
    this.plan = setTimeout(() => void this.flush(), wait);
  }

  /** Stores what the getter gives now, or the draft handed in. */
  async flush(draft: PracticeDraft | null | undefined = this.getter()): Promise<boolean> {
    this.cancelPlan(true);
    if (draft === undefined) return false;
    if (draft === null) return this.write("임시저장 정리", () => deleteDraft(this.setId));
    return this.write("임시저장", () => saveDraft(this.setId, draft));
  }

  discard(): Promise<boolean> {
    this.cancelPlan(true);
    return this.write("임시저장 삭제", () => deleteDraft(this.setId));
  }

  discardOnceSaved(attempt: Promise<unknown>): Promise<boolean> {
    this.cancelPlan(true);
    return this.track("임시저장 삭제", saveAttemptThenClearDraft(this.setId, attempt));
  }

  async saveNow(): Promise<void> {
    const changesAtPress = this.changes;
    if (!(await this.flush())) return;
    if (this.changes !== changesAtPress) return;
    this.savedAt = new Date();
    clearTimeout(this.savedNoticeTimer);
    this.savedNoticeTimer = setTimeout(() => {
      this.savedAt = null;
      this.emit();
    }, savedNoticeMs);
    this.emit();
  }

  /** Stops the timers; a planned save is dropped (callers flush first). */
  dispose(): void {
    this.cancelPlan(true);
    clearTimeout(this.savedNoticeTimer);
  }

  private dropSavedNotice(): void {
    if (this.savedAt === null) return;
    clearTimeout(this.savedNoticeTimer);
    this.savedAt = null;
    this.emit();
  }

  private cancelPlan(forgetFirstChange: boolean): void {
    if (this.plan !== undefined) clearTimeout(this.plan);
    this.plan = undefined;
    if (forgetFirstChange) this.firstChangeAt = null;
  }

  private write(label: string, action: () => Promise<unknown>): Promise<boolean> {
    return this.track(label, queueSave(action));
  }

  private async track(label: string, queued: Promise<unknown>): Promise<boolean> {
    try {
      await queued;
    } catch (e) {
      this.error = `${label} 실패: ${errorText(e)}`;
      this.emit();
      return false;
    }
    if (this.error !== null) {
      this.error = null;
      this.emit();
    }
    return true;
  }

  private emit(): void {
    this.onStateChange({ savedAt: this.savedAt, error: this.error });
  }
}

export interface DraftAutosaveHandle extends DraftAutosaveState {
  schedule(): void;
  flush(draft?: PracticeDraft | null): Promise<boolean>;
  discard(): Promise<boolean>;
  discardOnceSaved(attempt: Promise<unknown>): Promise<boolean>;
  saveNow(): Promise<void>;
}

/**
 * A player's draft autosave. While the player is open its flush runs before
 * the window closes; leaving the player flushes once more.
 */
export function useDraftAutosave(setId: number, getter: DraftGetter): DraftAutosaveHandle {
  const getterRef = useRef(getter);
  getterRef.current = getter;
  const [state, setState] = useState<DraftAutosaveState>({ savedAt: null, error: null });
  const autosave = useMemo(() => new DraftAutosave(setId, () => getterRef.current(), setState), [setId]);

  useEffect(() => {
    const unregister = registerCloseSave(() => autosave.flush());
    return () => {
      unregister();
      void autosave.flush();
    };
  }, [autosave]);

  return useMemo(
    () => ({
      ...state,
      schedule: () => autosave.schedule(),
      flush: (draft?: PracticeDraft | null) => autosave.flush(draft),
      discard: () => autosave.discard(),
      discardOnceSaved: (attempt: Promise<unknown>) => autosave.discardOnceSaved(attempt),
      saveNow: () => autosave.saveNow(),
    }),
    [state, autosave],
  );
}
