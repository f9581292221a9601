// A restore being prepared and the learner's cancel of it. The cancel is sent
// once for each prepare, however often it is asked for. A prepare that the
// core had finished before the cancel reached it is turned down all the same
// (the cancel removed what it staged), so nothing shows as ready to restore
// once the learner has cancelled.
import { cancelRestore, prepareCancelledText } from "./restore";

export type PreparePhase = "idle" | "preparing" | "cancelling";

type Settled<T> = { ok: true; value: T } | { ok: false; error: unknown };

function settle<T>(work: Promise<T>): Promise<Settled<T>> {
  return work.then(
    (value) => ({ ok: true as const, value }),
    (error: unknown) => ({ ok: false as const, error }),
  );
}

interface PrepareRun {
  /** The cancel sent for this prepare, once it was asked for. */
  cancel?: Promise<Settled<unknown>>;
}

export class RestorePreparation {
  private run: PrepareRun | null = null;

  constructor(private readonly showPhase: (phase: PreparePhase) => void) {}

  /**
   * Runs `prepare` as the prepare under way. Once a cancel was sent it
   * rejects with the cancel's text (or the cancel's own failure), and only
   * after the cancel has ended.
   */
  async track<T>(prepare: () => Promise<T>): Promise<T> {
    const run: PrepareRun = {};
    this.run = run;
    this.showPhase("preparing");
    try {
      const prepared = await settle(prepare());
      const cancelled = run.cancel ? await run.cancel : null;
      if (!prepared.ok) throw prepared.error;
      if (cancelled) throw cancelled.ok ? prepareCancelledText : cancelled.error;
      return prepared.value;
    } finally {
      this.run = null;
      this.showPhase("idle");
    }
  }

  /** Asks the core to stop the prepare under way: once for it, and not at all when none runs. */
  cancel(): void {
    const run = this.run;
    if (!run || run.cancel) return;
    run.cancel = settle(cancelRestore());
    this.showPhase("cancelling");
  }
}
