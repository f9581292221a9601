// Printing through the print window: the main page hands a sheet to the
// window "print", which prints it and closes itself. With QUARROW_PRINT_TO set
// the window prints into that PDF file without a dialog, whose text the test
// reads back.
import { openPrintWindow, printJobKey, printTitleAttribute } from "../player/printWindow";

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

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
  // The print window starts printing once its fonts are ready; closing this
  // window before then would take the print window with it. A running print
  // job itself is waited for by the window.
  await sleep(5000);
  return { print_window_open_ms: opened, print_job_taken_ms: taken };
}
