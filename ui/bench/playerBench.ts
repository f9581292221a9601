// Player speed in the real window: opening a 50-question set from a click
// until its questions are on screen, and the main-thread cost of a draft save.
import { createElement } from "react";
import { deleteSet, saveSet } from "../data/sets";
import type { PracticeSet } from "../model/set";
import { DraftAutosave } from "../player/drafts";
import { TestPlayer } from "../player/TestPlayer";
import { waitForSaves } from "../data/saveQueue";
import { webviewTransport, type Transport } from "../data/bridge";
import { timeOpenOnClick } from "./measure";

const questionCount = 50;
const openRuns = 5;
const saveRuns = 20;

function benchSet(): PracticeSet {
  const passages = Array.from({ length: 5 }, (_, p) => ({
    title: `Passage ${p + 1}`,
    body: Array.from({ length: 6 }, (_, i) => `Paragraph ${i + 1} of passage ${p + 1}. `.repeat(12).trim()).join("\n\n"),
    groups: [
      {
        type: "mcq" as const,
        questions: Array.from({ length: questionCount / 5 }, (_, q) => ({
          number: p * (questionCount / 5) + q + 1,
          prompt: `What does paragraph ${q + 1} say about the topic of passage ${p + 1}?`,
          options: ["A", "B", "C", "D"].map((key) => ({ key, text: `Option ${key} for question ${q + 1}` })),
          answer: ["B"],
        })),
      },
    ],
  }));
  // A unique title keeps the content hash new on every run.
  return { title: `Bench ${Date.now()}-${Math.random().toString(36).slice(2)}`, kind: "reading", passages };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function timeOpen(setId: number): Promise<number> {
  const ms = await timeOpenOnClick(
    createElement(TestPlayer, { testId: setId, onExit: () => {} }),
    (container) => container.querySelectorAll(".question").length >= questionCount / 5,
  );
  await waitForSaves();
  return ms;
}

interface CoreWaitMeter {
  waitedMs(): number;
  restore(): void;
}

/**
 * Counts the time spent waiting for the core's replies by wrapping the page's
 * transport; what is left of a save's wall time is the page's own work.
 */
function meterCoreWaits(): CoreWaitMeter {
  const g = globalThis as { __quarrowTransport?: Transport };
  const had = g.__quarrowTransport;
  const inner: Transport = had ?? webviewTransport;
  let waited = 0;
  g.__quarrowTransport = {
    invoke(cmd, args) {
      const reply = inner.invoke(cmd, args);
      const sent = performance.now();
      return reply.finally(() => {
        waited += performance.now() - sent;
      });
    },
    listen: (event, handler) => inner.listen(event, handler),
  };
  return {
    waitedMs: () => waited,
    restore: () => {
      g.__quarrowTransport = had;
    },
  };
}

async function timeDraftSaves(setId: number): Promise<{ syncMs: number; wallMs: number; mainThreadMs: number }> {
  const answers: Record<string, string> = {};
  for (let id = 1; id <= questionCount; id++) answers[id] = "B";
  const marked: Record<string, string> = {};
  for (let p = 1; p <= 5; p++) marked[p] = `<p>${'<mark class="hl">highlighted</mark> text '.repeat(40)}</p>`.repeat(6);
  let elapsed = 0;
  const autosave = new DraftAutosave(setId, () => ({
    answers,
    flagged: [1, 2, 3],
    marked,
    passageIdx: 2,
    elapsedSec: ++elapsed,
  }));
  const sync: number[] = [];
  const wall: number[] = [];
  const main: number[] = [];
  const meter = meterCoreWaits();
  try {
    for (let i = 0; i < saveRuns; i++) {
      const waitedBefore = meter.waitedMs();
      const t0 = performance.now();
      const saved = autosave.flush();
      sync.push(performance.now() - t0);
      if (!(await saved)) throw new Error(autosave.error ?? "draft save failed");
      const total = performance.now() - t0;
      wall.push(total);
      main.push(total - (meter.waitedMs() - waitedBefore));
    }
  } finally {
    meter.restore();
    autosave.dispose();
  }
  return { syncMs: median(sync), wallMs: median(wall), mainThreadMs: median(main) };
}

/**
 * openMs: click to the 50 questions on screen (median of 5).
 * draftSaveMainThreadMs: a draft save's wall time less the waits for the
 * core's replies; draftSaveWallMs: the whole save including the core's write;
 * draftSaveSyncMs: the part before the first wait (medians of 20).
 */
export async function run(): Promise<Record<string, number>> {
  const setId = await saveSet(benchSet(), "shared");
  try {
    const opens: number[] = [];
    for (let i = 0; i < openRuns; i++) opens.push(await timeOpen(setId));
    const saves = await timeDraftSaves(setId);
    return {
      openMs: median(opens),
      openMaxMs: Math.max(...opens),
      draftSaveMainThreadMs: saves.mainThreadMs,
      draftSaveWallMs: saves.wallMs,
      draftSaveSyncMs: saves.syncMs,
    };
  } finally {
    await deleteSet(setId);
  }
}
