// The served font faces: several hundred font-face rules that take about a
// MiB of the web view once loaded, faces or no faces. The home page in the
// interface font uses none of them, so the rules are loaded when the shown
// screen can use a face: reading text on every other screen, and headings on
// every screen under the seojae theme.
import type { DisplayPrefs } from "./prefs";
import type { PageState } from "./navigation";

/** Whether the screen of this page state, under these preferences, can show a served face. */
export function screenUsesServedFonts(theme: DisplayPrefs["theme"], state: PageState): boolean {
  const home = state.page === "home" && state.openTestId === null && state.openExamId === null && state.criteriaTestIds === null;
  return theme === "seojae" || !home;
}

let requested = false;

/** Loads the font-face rules once; the text they apply to swaps in as each face arrives. */
export function loadServedFonts(): void {
  if (requested) return;
  requested = true;
  void import("./fonts.css");
}
