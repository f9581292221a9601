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
