// One rule for answers of slow calls that a screen awaits: only the newest
// call may change the screen, and none once the screen is gone.
import { useEffect, useMemo } from "react";

/** Whether the call it was handed out for is still the newest one. */
export type IsCurrent = () => boolean;

export class StaleGuard {
  private ticket = 0;

  /** Starts a call; every earlier call becomes stale. */
  readonly begin = (): IsCurrent => {
    const ticket = ++this.ticket;
    return () => ticket === this.ticket;
  };

  /** Makes every call so far stale. */
  invalidate(): void {
    this.ticket++;
  }
}

/** A screen's guard: `begin()` per call; everything turns stale when the screen unmounts. */
export function useStaleGuard(): () => IsCurrent {
  const guard = useMemo(() => new StaleGuard(), []);
  useEffect(() => () => guard.invalidate(), [guard]);
  return guard.begin;
}
