// Steps through the program's own page in the window's web view, shared by the
// suites that drive it as a learner would: waiting for an element, the sidebar,
// opening a set from the library and the task player's answer box.
import { getSetting } from "../data/db";
import { sleep } from "./playerChecks";

const samplesWaitMs = 180_000;
const elementWaitMs = 30_000;

/** Polls `find` until it gives an element, failing with `what` after `ms`. */
export async function waitForElement<T extends Element>(what: string, find: () => T | null | undefined, ms = elementWaitMs): Promise<T> {
  for (const end = performance.now() + ms; performance.now() < end; await sleep(50)) {
    const found = find();
    if (found) return found;
  }
  throw new Error(`${what} was not found within ${ms / 1000} s`);
}

const isShown = (element: Element) => element.getClientRects().length > 0;

export function shownIn<T extends Element>(selector: string): T[] {
  return Array.from(document.querySelectorAll<T>(`main ${selector}`)).filter(isShown);
}

/** A sidebar entry by its label, pressed. */
export function pressSidebar(label: string): void {
  const entry = Array.from(document.querySelectorAll<HTMLButtonElement>("nav button")).find((b) => b.textContent?.trim() === label);
  if (!entry) throw new Error(`the sidebar entry "${label}" was not found`);
  entry.click();
}

/** Opens the library's row of the set whose title holds `title`. */
export async function openSet(title: string): Promise<void> {
  pressSidebar("전체 세트");
  const row = await waitForElement(`the library row of "${title}"`, () =>
    shownIn<HTMLElement>('[role="button"], button').find((e) => e.textContent?.includes(title)),
  );
  row.click();
}

export async function samplesInstalled(): Promise<void> {
  for (const end = performance.now() + samplesWaitMs; performance.now() < end; await sleep(200)) {
    if ((await getSetting("samples_installed")) !== null) return;
  }
  throw new Error(`the sample sets were not installed within ${samplesWaitMs / 1000} s`);
}

export function answerBox(): Promise<HTMLTextAreaElement> {
  return waitForElement("the task player's answer box (a textarea in the task player)", () => {
    const boxes = shownIn<HTMLTextAreaElement>("textarea");
    return boxes.find((b) => b.classList.contains("task-answer")) ?? (boxes.length === 1 ? boxes[0] : null);
  });
}
