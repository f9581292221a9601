// The page's one ordered chain of draft writes. Writes run one at a time in
// the order asked for; a failed write never blocks the ones after it.
import { deleteDraft } from "./drafts";

export const attemptWaitMs = 15_000;
export const defaultSaveWaitMs = 3000;

let chain: Promise<unknown> = Promise.resolve();

/** Runs the task after every earlier queued task has settled; returns the task's own promise. */
export function queueSave<T>(task: () => Promise<T>): Promise<T> {
  const next = chain.then(task, task);
  chain = next.catch(() => undefined);
  return next;
}

export function lateAttemptText(): string {
  return `기록 저장이 ${attemptWaitMs / 1000}초 안에 끝나지 않아 임시저장을 남겨 두었습니다`;
}

type AttemptOutcome = "saved" | "failed" | "late";

function raceAttempt(attempt: Promise<unknown>): Promise<AttemptOutcome> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve("late"), attemptWaitMs);
    attempt.then(
      () => {
        clearTimeout(timer);
        resolve("saved");
      },
      () => {
        clearTimeout(timer);
        resolve("failed");
      },
    );
  });
}

/**
 * Deletes a set's draft once its attempt is stored. A failed attempt keeps the
 * draft silently (the player shows the attempt's own failure); a late one
 * keeps it and fails with the late text.
 */
export function saveAttemptThenClearDraft(setId: number, attempt: Promise<unknown>): Promise<void> {
  return queueSave(async () => {
    // The 15 s start when this task reaches the front of the queue.
    const outcome = await raceAttempt(attempt);
    if (outcome === "late") throw new Error(lateAttemptText());
    if (outcome === "saved") await deleteDraft(setId);
  });
}

/** Resolves when every write queued before the call has settled; never rejects. */
export function queuedSavesSettled(): Promise<void> {
  return chain.then(() => undefined);
}

/** Resolves when every write queued before the call has settled, or after ms; never rejects. */
export function waitForSaves(ms: number = defaultSaveWaitMs): Promise<void> {
  const pending = chain;
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    void pending.then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}
