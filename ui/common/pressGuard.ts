// A press that stores a record, sends a request or starts a long job acts
// once: while the work of one press runs, another press of the same kind does
// nothing. The lock is taken in the handler itself, so two presses that land
// before the page draws again (and disables the button) still act once.
import { useLayoutEffect, useMemo, useRef, useState } from "react";

export class PressGuard {
  private readonly held = new Set<unknown>();

  /** Whether work under `key` is running. */
  isHeld(key?: unknown): boolean {
    return this.held.has(key);
  }

  /**
   * Runs `work` unless work under the same key is running; resolves with its
   * result, or undefined when it did not run. A failure of `work` rejects as
   * it would without the guard.
   */
  readonly run = async <T>(work: () => Promise<T>, key?: unknown): Promise<T | undefined> => {
    if (this.held.has(key)) return undefined;
    this.held.add(key);
    try {
      return await work();
    } finally {
      this.held.delete(key);
    }
  };
}

export interface PressRunner {
  /** True while any guarded work runs, for the buttons' disabled state. */
  busy: boolean;
  run: PressGuard["run"];
}

/**
 * A screen's guard with a busy flag that draws the wait. A press is let go
 * only once the page has drawn what its work changed, so a press on the
 * drawing before (its handler still holding the old state) does nothing.
 */
export function usePressGuard(): PressRunner {
  const [running, setRunning] = useState(0);
  const drawn = useRef<(() => void)[]>([]);
  const letGo = () => {
    for (const release of drawn.current.splice(0)) release();
  };
  useLayoutEffect(letGo);
  useLayoutEffect(() => letGo, []);
  const run = useMemo(() => {
    const guard = new PressGuard();
    return <T>(work: () => Promise<T>, key?: unknown) =>
      guard.run(async () => {
        setRunning((n) => n + 1);
        try {
          return await work();
        } finally {
          setRunning((n) => n - 1);
          await new Promise<void>((release) => drawn.current.push(release));
        }
      }, key);
  }, []);
  return { busy: running > 0, run };
}
