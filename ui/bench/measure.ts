// Timing helpers shared by the page benchmarks.
import { createRoot, type Root } from "react-dom/client";

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export async function timed(task: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await task();
  return performance.now() - start;
}

/** An element out of sight with a React root in it, for timing a screen's render. */
export function offscreenRoot(): { host: HTMLElement; root: Root; remove(): void } {
  const host = document.createElement("div");
  host.style.cssText = "position:absolute;left:-10000px;top:0;width:1200px";
  document.body.append(host);
  const root = createRoot(host);
  return {
    host,
    root,
    remove() {
      root.unmount();
      host.remove();
    },
  };
}
