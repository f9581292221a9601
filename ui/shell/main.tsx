import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { afterNextPaint } from "../common/afterPaint";
import { App } from "./App";
import { applyPrefs, loadPrefs } from "./prefs";
import "./styles.css";

/** Calls `then` once `root` has content and the frame showing it has been painted. */
function afterRootPainted(root: HTMLElement, then: () => void): void {
  if (root.childElementCount) {
    afterNextPaint(then);
    return;
  }
  new MutationObserver((_, observer) => {
    observer.disconnect();
    afterNextPaint(then);
  }).observe(root, { childList: true });
}

// The first paint already has the chosen theme, accent, font and zoom.
applyPrefs(loadPrefs());

const root = document.getElementById("root")!;
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// Several hundred font-face rules: their text swaps in when a face arrives
// either way, so they need not hold up the first paint.
afterRootPainted(root, () => void import("./fonts.css"));
