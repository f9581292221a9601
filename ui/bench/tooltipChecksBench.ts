// The printer button's tooltip in the window's own web view, driven by the
// real pointer (the GUI test moves it with xdotool): the button sits at a
// fixed place and its position is printed as "TIPCHECK ready <x> <y>"; the
// suite then watches whether the page's tooltip shows while the pointer rests
// on the button ("TIPCHECK shown") and whether any shows while the menu is
// open ("TIPCHECK menu" once it opens; the watch goes on for a while after).
// The test waits for these lines, not for fixed times, so a slow machine only
// makes it slower.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import "../shell/styles.css";
import "../player/player.css";
import { PrintMenu } from "../player/printMenu";

const watchMs = 120_000;
const afterMenuMs = 8_000;

/** The menu's printer button once React has drawn it (within a limit the test's own exceeds). */
async function rendered(host: HTMLElement): Promise<HTMLButtonElement> {
  for (const end = performance.now() + 30_000; performance.now() < end; await new Promise((r) => setTimeout(r, 20))) {
    const button = host.querySelector("button");
    if (button) return button;
  }
  throw new Error("the print menu's button was not drawn");
}

export async function run(): Promise<Record<string, number>> {
  const host = document.createElement("div");
  host.className = "practice";
  host.style.cssText = "position: fixed; left: 400px; top: 300px;";
  document.body.append(host);
  createRoot(host).render(createElement(PrintMenu, { adaptive: false, scored: false, onChoose: () => undefined }));
  const button = await rendered(host);
  const r = button.getBoundingClientRect();
  console.log(`TIPCHECK ready ${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`);
  const start = performance.now();
  const seen = { tip_shown_ms: -1, tip_gone_ms: -1, tip_before_press: 0, tip_above_button: 0, menu_opened: 0, tip_while_menu_open: 0, native_title: button.hasAttribute("title") ? 1 : 0 };
  let menuOpenedAt = -1;
  for (const end = performance.now() + watchMs; performance.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    const tip = document.querySelector(".page-tip");
    const open = host.querySelector(".print-menu-list") !== null;
    if (open && menuOpenedAt < 0) {
      menuOpenedAt = performance.now();
      seen.menu_opened = 1;
      console.log("TIPCHECK menu");
    }
    if (tip && seen.tip_shown_ms < 0) {
      seen.tip_shown_ms = Math.round(performance.now() - start);
      console.log("TIPCHECK shown");
    }
    if (!tip && seen.tip_shown_ms >= 0 && seen.tip_gone_ms < 0) seen.tip_gone_ms = Math.round(performance.now() - start);
    if (tip && !open && !seen.menu_opened) {
      seen.tip_before_press = 1;
      if (tip.getBoundingClientRect().bottom <= button.getBoundingClientRect().top) seen.tip_above_button = 1;
    }
    if (tip && open) seen.tip_while_menu_open = 1;
    if (button.hasAttribute("title")) seen.native_title = 1;
    if (menuOpenedAt >= 0 && performance.now() - menuOpenedAt > afterMenuMs) break;
  }
  return seen;
}
