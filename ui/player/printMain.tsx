// The print window's page: rebuild the sheets of the one stored job, open the
// print dialog once the fonts are ready and the job is named, and close when
// printing is over or on Escape (the shell closes it when the dialog is cancelled).
import { invoke } from "../data/bridge";
import { namePrintJob, printWindowTitle, readPrintJob } from "./printWindow";
import "@fontsource-variable/literata";
import "./print.css";

function closeWindow(): void {
  invoke("window|close").catch((e) => console.warn("could not close the print window", e));
}

function printPage(): void {
  const job = readPrintJob();
  if (!job) {
    closeWindow();
    return;
  }
  const root = document.documentElement;
  for (const [name, value] of Object.entries(job.attrs)) {
    try {
      root.setAttribute(name, value);
    } catch {
      // An attribute name the parser accepted but the DOM refuses is skipped.
    }
  }
  // The window keeps its title; the document's names the print job and the suggested PDF file.
  if (job.title !== "") document.title = job.title;
  document.body.classList.add("print-window");
  document.body.innerHTML = job.html;
  window.addEventListener("afterprint", closeWindow, { once: true });
  // While the print dialog is open it takes the keys; before and after, Escape closes the window.
  window.addEventListener("keydown", (e) => {
    if (e.key === "Escape") closeWindow();
  });
  void Promise.all([namePrintJob(job.title), document.fonts.ready]).then(() => window.print());
}

document.title = printWindowTitle;
printPage();
