// Printing from the window's web view: how long window.print() holds the page.
// With QUARROW_PRINT_TO set the window prints into that PDF file without a dialog.
export async function run(): Promise<Record<string, number>> {
  const sheet = document.createElement("section");
  sheet.className = "print-sheet";
  const heading = document.createElement("h1");
  heading.textContent = "Reading · 1단계";
  const text = document.createElement("p");
  text.textContent = "The passage and its questions, printed as a paper test. 문항을 종이로 풉니다.";
  sheet.append(heading, text);
  document.body.append(sheet);
  const start = performance.now();
  window.print();
  return { print_call_ms: performance.now() - start };
}
