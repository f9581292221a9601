// Printing through the print window: the main page hands a sheet to the
// window "print", which prints it and closes itself. With QUARROW_PRINT_TO set
// the window prints into that PDF file without a dialog, whose text the test
// reads back. This window stays open until the test presses "q" in it, which it
// does once the print window has printed and closed itself: closing this one
// before then would take the print window along.
import { openPrintWindow, printJobKey, printTitleAttribute } from "../player/printWindow";

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Within the test's own time limit for the run. */
const printedLimitMs = 100_000;

/** Resolves when `key` is pressed in this window (true) or after `limitMs` (false). */
function keyPressed(key: string, limitMs: number): Promise<boolean> {
  return new Promise((resolve) => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== key) return;
      clearTimeout(timer);
      window.removeEventListener("keydown", onKey);
      resolve(true);
    };
    const timer = setTimeout(() => {
      window.removeEventListener("keydown", onKey);
      resolve(false);
    }, limitMs);
    window.addEventListener("keydown", onKey);
  });
}

export async function run(): Promise<Record<string, number>> {
  const sheet = document.createElement("section");
  sheet.className = "print-sheet";
  sheet.setAttribute(printTitleAttribute, "Volcanoes · 세 모듈 모두 · 문제지");
  const heading = document.createElement("h1");
  heading.textContent = "Reading · 1단계";
  const text = document.createElement("p");
  // Words a face could set with ligatures (ft, ff, ffi, th, tt), whose letters the PDF's text must keep.
  text.textContent = "The software was turned off before the water reached the office, and the little kitten stayed. 문항을 종이로 풉니다.";
  sheet.append(heading, text);
  document.body.append(sheet);

  const start = performance.now();
  await openPrintWindow();
  const opened = performance.now() - start;
  // The print window takes the job from local storage as it starts.
  let taken = -1;
  for (let i = 0; i < 100; i++) {
    if (localStorage.getItem(printJobKey) === null) {
      taken = performance.now() - start;
      break;
    }
    await sleep(50);
  }
  sheet.remove();
  const printed = await keyPressed("q", printedLimitMs);
  return { print_window_open_ms: opened, print_job_taken_ms: taken, printed_seen: printed ? 1 : 0 };
}
