// Handing printed sheets to the print window: the job travels through local
// storage, which both windows share, and is removed by its first reader.
import { invoke } from "../data/bridge";

export const printJobKey = "print.job";

export interface PrintJob {
  /** The outer HTML of every print sheet of the main document, in document order. */
  html: string;
  /** Every attribute of the main document's html element. */
  attrs: Record<string, string>;
  /** The set and the chosen sheets, from the sheets' `printTitleAttribute`; empty when they carry none. */
  title: string;
}

/** The attribute of a print sheet that holds the print run's title. */
export const printTitleAttribute = "data-print-title";

/** The print window's own title, and the print page's while it has no job. */
export const printWindowTitle = "인쇄";

export const printWindowOptions = {
  label: "print",
  url: "print.html",
  title: printWindowTitle,
  width: 980,
  height: 780,
  center: true,
  parent: "main",
} as const;

const replaceDelayMs = 150;

/** The sheets of a document and its root attributes. */
export function collectPrintJob(doc: Document): PrintJob {
  const sheets = Array.from(doc.querySelectorAll(".print-sheet"));
  const html = sheets.map((el) => el.outerHTML).join("");
  const attrs: Record<string, string> = {};
  for (const attr of Array.from(doc.documentElement.attributes)) attrs[attr.name] = attr.value;
  const title = sheets.find((el) => el.hasAttribute(printTitleAttribute))?.getAttribute(printTitleAttribute) ?? "";
  return { html, attrs, title };
}

/** The stored job, removed as it is read; null when there is none or it cannot be read. */
export function readPrintJob(storage: Storage = localStorage): PrintJob | null {
  let text: string | null;
  try {
    text = storage.getItem(printJobKey);
    storage.removeItem(printJobKey);
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    const job = JSON.parse(text) as Partial<PrintJob>;
    if (typeof job?.html !== "string") return null;
    const attrs: Record<string, string> = {};
    for (const [name, value] of Object.entries(job.attrs ?? {})) if (typeof value === "string") attrs[name] = value;
    return { html: job.html, attrs, title: typeof job.title === "string" ? job.title : "" };
  } catch {
    return null;
  }
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/**
 * Prints the sheets now in the document through the print window, or, when
 * that window cannot be opened, through the main window's own print dialog.
 */
export async function openPrintWindow(): Promise<void> {
  // Collected before anything is awaited: the caller may remove its sheet right after the call.
  const job = collectPrintJob(document);
  try {
    localStorage.setItem(printJobKey, JSON.stringify(job));
    // The host has no look-up by label: destroying answers "window not found"
    // when no print window is open, and an open one is replaced, never reused.
    const replaced = await invoke("window|destroy", { label: printWindowOptions.label }).then(
      () => true,
      () => false,
    );
    if (replaced) await sleep(replaceDelayMs);
    await invoke("webview|create_webview_window", { ...printWindowOptions });
  } catch (e) {
    console.warn("could not open the print window", e);
    try {
      localStorage.removeItem(printJobKey);
    } catch {
      // The job is stale either way; a later print window finds none or a newer one.
    }
    await printHere(job.title);
  }
}

/**
 * Hands the job's title to the window's shell, which suggests it as the
 * printed file's name: taken from the job, not from whatever title the window
 * shows when the print starts. A shell that refuses keeps its own name.
 */
export async function namePrintJob(title: string): Promise<void> {
  if (title === "") return;
  await invoke("webview|set_print_title", { title }).catch((e) => console.warn("could not name the print job", e));
}

/** Prints this window with the job's title as the document title, which names the print job. */
async function printHere(title: string): Promise<void> {
  await namePrintJob(title);
  const own = document.title;
  if (title !== "") document.title = title;
  try {
    window.print();
  } finally {
    document.title = own;
  }
}
