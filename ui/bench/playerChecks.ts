// Reading the audio player's own controls in the window's web view, shared by
// the suites that check the player there.

const waitLimitMs = 15_000;

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Polls `read` until it gives a value or the wait ends; the milliseconds taken and the value, or -1 and null. */
export async function waitFor<T>(read: () => T | null): Promise<{ ms: number; value: T | null }> {
  const start = performance.now();
  for (const end = start + waitLimitMs; performance.now() < end; await sleep(20)) {
    const value = read();
    if (value !== null) return { ms: Math.round(performance.now() - start), value };
  }
  return { ms: -1, value: null };
}

/** The length the player's controls show, read back from its m:ss text, and the seek slider's end; null until both are usable. */
export function shownLength(host: ParentNode): { seconds: number; max: number } | null {
  const length = host.querySelector(".audio-length")?.textContent ?? "";
  const seek = host.querySelector<HTMLInputElement>(".audio-seek");
  const m = /^(\d+):(\d\d)$/.exec(length);
  return m && seek && !seek.disabled && Number(seek.max) > 0 ? { seconds: Number(m[1]) * 60 + Number(m[2]), max: Number(seek.max) } : null;
}

/** Presses the button `selector` in `host`. */
export function click(host: ParentNode, selector: string): void {
  const button = host.querySelector<HTMLButtonElement>(selector);
  if (!button) throw new Error(`no ${selector}`);
  button.click();
}

/** Records `ms` with the recorder in `host`: starts it, waits until it records, and stops it. */
export async function recordFor(host: ParentNode, ms: number): Promise<void> {
  await waitFor(() => host.querySelector(".rec-start"));
  click(host, ".rec-start");
  const recording = await waitFor(() => host.querySelector(".recorder[data-phase=recording]"));
  if (recording.value === null) throw new Error(host.querySelector(".recorder .error")?.textContent ?? "the recorder did not start");
  await sleep(ms);
  click(host, ".rec-stop");
}
