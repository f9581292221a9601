// Keys typed into the task player's answer box just before a save press, in
// the window's own web view: tests/gui/key-seam.sh types a sentence through
// the X server faster than the page takes it in and presses "기록 저장" a set
// time after the last key. For each press the suite prints
// "SEAM ready <delay ms> <x> <y> <text>" (x, y: the button's centre in the
// window) and, once the entry is stored and the box has taken in every key or
// stopped changing, "SEAM box <delay ms> <what the box holds, as JSON>"; the
// test reads the stored entries from the database.
import { listPracticeEntries } from "../data/entries";
import { sleep } from "./playerChecks";
import { answerBox, openSet, samplesInstalled, waitForElement } from "./programSteps";

export const seamSentence = "pressing save right after the last key of this sentence keeps every key of it";
const pressDelaysMs = [20, 100];
const entryWaitMs = 60_000;
/** Without a key for this long the box counts as done, whatever it holds. */
const quietMs = 10_000;

/** Whether the stored body (trimmed, as every entry is) and the box after it make up `typed`. */
export function keepsEveryKey(typed: string, stored: string, box: string): boolean {
  return typed.endsWith(box) && typed.slice(0, typed.length - box.length).trim() === stored;
}

function clearBox(box: HTMLTextAreaElement): void {
  // Through the value setter and an input event, as typing changes it, so the page's state follows.
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(box, "");
  box.dispatchEvent(new Event("input", { bubbles: true }));
}

async function newestEntryAfter(testId: number, known: number, box: HTMLTextAreaElement): Promise<string> {
  for (const end = performance.now() + entryWaitMs; performance.now() < end; await sleep(50)) {
    const entries = await listPracticeEntries(testId);
    if (entries.length > known) return entries[0].body;
  }
  throw new Error(`no entry was stored within ${entryWaitMs / 1000} s of the press; the box holds ${JSON.stringify(box.value)}`);
}

/** Waits until the box and the stored body hold every key, or no key has come for `quietMs`. */
function settledBox(box: HTMLTextAreaElement, typed: string, stored: string): Promise<string> {
  return new Promise((resolve) => {
    let timer: ReturnType<typeof setTimeout>;
    const finish = () => {
      box.removeEventListener("input", onInput);
      resolve(box.value);
    };
    const onInput = () => {
      clearTimeout(timer);
      if (keepsEveryKey(typed, stored, box.value)) finish();
      else timer = setTimeout(finish, quietMs);
    };
    box.addEventListener("input", onInput);
    if (keepsEveryKey(typed, stored, box.value)) finish();
    else timer = setTimeout(finish, quietMs);
  });
}

async function pressRound(delayMs: number): Promise<boolean> {
  const box = await answerBox();
  if (box.value !== "") clearBox(box);
  box.focus();
  const testId = Number(box.closest("[data-test-id]")?.getAttribute("data-test-id"));
  const known = (await listPracticeEntries(testId)).length;
  const button = await waitForElement("the button 기록 저장", () => document.querySelector<HTMLButtonElement>("button.entry-save"));
  const rect = button.getBoundingClientRect();
  console.log(`SEAM ready ${delayMs} ${Math.round(rect.left + rect.width / 2)} ${Math.round(rect.top + rect.height / 2)} ${seamSentence}`);
  const stored = await newestEntryAfter(testId, known, box);
  const left = await settledBox(box, seamSentence, stored);
  console.log(`SEAM box ${delayMs} ${JSON.stringify(left)}`);
  return keepsEveryKey(seamSentence, stored, left);
}

/** `seam_<delay>` is 1 when the entry stored at that press and the box afterwards hold every key typed. */
export async function run(): Promise<Record<string, number>> {
  await import("../shell/main");
  await samplesInstalled();
  await openSet("샘플 · Writing 1:");
  const figures: Record<string, number> = {};
  for (const delay of pressDelaysMs) figures[`seam_${delay}`] = (await pressRound(delay)) ? 1 : 0;
  return figures;
}
