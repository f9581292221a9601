// Tells the shown lists that the stored sets or exams changed behind them (a
// sample installation, an import, a generation): listeners are called after
// each stored set or exam.

type Listener = () => void;

const listeners = new Set<Listener>();

/** Calls `listener` after every change to the stored sets; returns the unsubscribe. */
export function onLibraryChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Tells every listener that sets or exams were stored. */
export function announceLibraryChange(): void {
  for (const listener of [...listeners]) listener();
}
