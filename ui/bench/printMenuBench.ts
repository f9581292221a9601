// The test player's own print menu in the real window, for the window test of
// the print dialog: each F8 pressed in this window opens the player's menu with
// its printer button and chooses the next entry ("문제지 인쇄", then
// "문제지 + 정답 인쇄", in turn); "q" ends the suite. Nothing else prints.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { deleteSet, saveSet } from "../data/sets";
import type { PracticeSet } from "../model/set";
import { TestPlayer } from "../player/TestPlayer";

const idleLimitMs = 240_000;

function printableSet(): PracticeSet {
  return {
    title: "Volcanoes",
    kind: "reading",
    passages: [
      {
        title: "How Volcanoes Form",
        body: "Magma rises through cracks in the crust and gathers in chambers below the surface.",
        groups: [
          {
            type: "mcq",
            questions: [1, 2, 3].map((number) => ({
              number,
              prompt: `What does the passage say in sentence ${number}?`,
              options: ["A", "B", "C", "D"].map((key) => ({ key, text: `Option ${key}` })),
              answer: ["B"],
            })),
          },
        ],
      },
    ],
  };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function element(find: () => HTMLElement | null): Promise<HTMLElement> {
  for (let i = 0; i < 300; i++) {
    const found = find();
    if (found) return found;
    await sleep(50);
  }
  throw new Error("the player's print menu did not appear");
}

/** Opens the menu with the printer button and chooses entry `n` (in turn). */
async function choose(n: number): Promise<string> {
  (await element(() => document.querySelector<HTMLElement>('button[aria-label="인쇄"]'))).click();
  await element(() => document.querySelector<HTMLElement>('[role="menuitem"]'));
  const entries = Array.from(document.querySelectorAll<HTMLElement>('[role="menuitem"]'));
  const entry = entries[n % entries.length];
  entry.click();
  return entry.textContent ?? "";
}

export async function run(): Promise<Record<string, number>> {
  const setId = await saveSet(printableSet(), "shared");
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  root.render(createElement(TestPlayer, { testId: setId, onExit: () => {} }));
  let prints = 0;
  try {
    await element(() => document.querySelector<HTMLElement>('button[aria-label="인쇄"]'));
    console.log("BENCH-READY printMenu");
    await new Promise<void>((resolve, reject) => {
      let idle = setTimeout(resolve, idleLimitMs);
      window.addEventListener("keydown", (e) => {
        if (e.key === "q") {
          clearTimeout(idle);
          resolve();
        } else if (e.key === "F8") {
          clearTimeout(idle);
          idle = setTimeout(resolve, idleLimitMs);
          choose(prints++).then((label) => console.log(`BENCH-CHOSE ${label}`), reject);
        }
      });
    });
  } finally {
    root.unmount();
    host.remove();
    await deleteSet(setId);
  }
  return { prints };
}
