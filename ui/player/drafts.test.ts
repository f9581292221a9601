import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { getDatabase } from "../data/db";
import { loadDraft, saveDraft, type PracticeDraft } from "../data/drafts";
import { saveSet } from "../data/sets";
import { DraftAutosave } from "./drafts";
import { attemptWaitMs, queueSave, saveAttemptThenClearDraft, waitForSaves } from "../data/saveQueue";

let core: Headless;
let setId: number;
let titles = 0;

const draft = (elapsedSec: number): PracticeDraft => ({
  answers: { 5: "B" },
  flagged: [],
  marked: null,
  passageIdx: 0,
  elapsedSec,
});

async function newSet(): Promise<number> {
  return saveSet(
    {
      title: `Draft set ${++titles}`,
      kind: "reading",
      passages: [{ body: "Text.", groups: [{ type: "mcq", questions: [{ number: 1, options: [{ key: "A", text: "a" }, { key: "B", text: "b" }, { key: "C", text: "c" }, { key: "D", text: "d" }], answer: ["A"] }] }] }],
    },
    "shared",
  );
}

beforeAll(async () => {
  core = installHeadless();
  await getDatabase();
  setId = await newSet();
});
afterAll(() => core.dispose());
afterEach(() => {
  vi.useRealTimers();
});

describe("save queue", () => {
  it("runs writes one at a time in order; a failure does not block later writes", async () => {
    const order: string[] = [];
    let release!: () => void;
    const first = queueSave(() => new Promise<void>((r) => (release = r)).then(() => void order.push("first")));
    const failing = queueSave(async () => {
      order.push("failing");
      throw new Error("boom");
    });
    const third = queueSave(async () => void order.push("third"));
    await new Promise((r) => setTimeout(r, 20));
    expect(order).toEqual([]);
    release();
    await first;
    await expect(failing).rejects.toThrow("boom");
    await third;
    expect(order).toEqual(["first", "failing", "third"]);
  });

  it("waitForSaves returns at once when empty and after its limit when a write hangs", async () => {
    let t0 = Date.now();
    await waitForSaves(2000);
    expect(Date.now() - t0).toBeLessThan(200);
    let release!: () => void;
    const stuck = queueSave(() => new Promise<void>((r) => (release = r)));
    t0 = Date.now();
    await waitForSaves(150);
    expect(Date.now() - t0).toBeGreaterThanOrEqual(140);
    release();
    await stuck;
  });

  it("deletes the draft once the attempt is stored, keeps it when the attempt fails or is late", async () => {
    await saveDraft(setId, draft(1));
    await saveAttemptThenClearDraft(setId, Promise.reject(new Error("no")));
    expect(await loadDraft(setId)).not.toBeNull();

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const late = saveAttemptThenClearDraft(setId, new Promise(() => {}));
    const outcome = late.catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(attemptWaitMs);
    expect(await outcome).toBe("기록 저장이 15초 안에 끝나지 않아 임시저장을 남겨 두었습니다");
    vi.useRealTimers();
    expect(await loadDraft(setId)).not.toBeNull();

    await saveAttemptThenClearDraft(setId, Promise.resolve(7));
    expect(await loadDraft(setId)).toBeNull();
  });
});

describe("draft autosave", () => {
  it("saves 1 s after the last change, but at most 10 s after the first unsaved one", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const start = Date.now();
    const saves: number[] = [];
    const autosave = new DraftAutosave(setId, () => {
      saves.push(Date.now() - start);
      return undefined;
    });
    // A keystroke every 0.5 s for 30 s.
    for (let t = 0; t < 30_000; t += 500) {
      autosave.schedule();
      vi.advanceTimersByTime(500);
    }
    vi.advanceTimersByTime(5000);
    expect(saves).toEqual([10_000, 20_000, 30_000]);

    saves.length = 0;
    const at = Date.now() - start;
    autosave.schedule();
    vi.advanceTimersByTime(5000);
    expect(saves).toEqual([at + 1000]);
  });

  it("stores the getter's draft, deletes on null, and reports failed writes with their label", async () => {
    const own = await newSet();
    let next: PracticeDraft | null | undefined = draft(42);
    const autosave = new DraftAutosave(own, () => next);
    expect(await autosave.flush()).toBe(true);
    expect((await loadDraft(own))?.elapsedSec).toBe(42);
    next = null;
    expect(await autosave.flush()).toBe(true);
    expect(await loadDraft(own)).toBeNull();
    next = undefined;
    expect(await autosave.flush()).toBe(false);

    const missing = new DraftAutosave(999_999, () => draft(1));
    expect(await missing.flush()).toBe(false);
    expect(missing.error).toMatch(/^임시저장 실패: .*FOREIGN KEY/);
  });

  it("applies a queued save before the delete of a submitted attempt", async () => {
    const own = await newSet();
    const autosave = new DraftAutosave(own, () => draft(9));
    const saved = autosave.flush();
    const discarded = autosave.discardOnceSaved(Promise.resolve(1));
    expect(await saved).toBe(true);
    expect(await discarded).toBe(true);
    expect(await loadDraft(own)).toBeNull();
  });

  it("keeps the manual-save label on the latest save for 3 s", async () => {
    const own = await newSet();
    const autosave = new DraftAutosave(own, () => draft(3));
    await autosave.saveNow();
    const first = autosave.savedAt;
    expect(first).toBeInstanceOf(Date);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await vi.advanceTimersByTimeAsync(2000);
    await autosave.saveNow();
    await vi.advanceTimersByTimeAsync(2000);
    expect(autosave.savedAt).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(autosave.savedAt).toBeNull();
  });
});
