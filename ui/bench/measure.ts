// Timing helpers shared by the page benchmarks.
import type { ReactElement } from "react";
import { flushSync } from "react-dom";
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

/** Resolves when `done` holds for the container, checked on every change below it. */
export function shownWhen(container: HTMLElement, done: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    if (done()) return resolve();
    const observer = new MutationObserver(() => {
      if (!done()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(container, { childList: true, subtree: true });
  });
}

/**
 * Milliseconds from a click that renders `element` until `ready` holds for
 * the rendered screen and one frame has painted it.
 */
export async function timeOpenOnClick(element: ReactElement, ready: (container: HTMLElement) => boolean): Promise<number> {
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;inset:0;z-index:9999;background:#fff;overflow:auto";
  document.body.appendChild(host);
  const button = document.createElement("button");
  host.appendChild(button);
  const mount = document.createElement("div");
  host.appendChild(mount);
  const root = createRoot(mount);
  const shown = shownWhen(mount, () => ready(mount));
  let clickedAt = 0;
  button.addEventListener("click", () => {
    clickedAt = performance.now();
    flushSync(() => root.render(element));
  });
  button.click();
  await shown;
  await new Promise((r) => requestAnimationFrame(() => r(null)));
  const ms = performance.now() - clickedAt;
  root.unmount();
  host.remove();
  return ms;
}
