import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { getDatabase } from "./db";
import { deleteSet } from "./sets";
import { storeSet } from "./testFixtures";
import {
  countDueAt,
  countDueWords,
  databaseTimeNow,
  deleteWord,
  findWord,
  listWords,
  reviewWord,
  saveWord,
  setWordMeaning,
  topWordSets,
  type WordHelp,
} from "./vocabulary";

let core: Headless;
beforeAll(() => {
  core = installHeadless();
});
afterAll(() => core.dispose());

const help: WordHelp = { meaning: "쇠퇴하다", explanation: "설명", synonyms: ["wane"], collocations: ["sharp decline"], example: "It declined. (줄었다.)" };

async function word(text: string) {
  const found = await findWord(text);
  if (!found) throw new Error(`${text} not saved`);
  return found;
}

/** Seconds from SQLite's now to the word's due time minus the given days (0 when on schedule). */
async function dueOffset(id: number, days: number): Promise<number> {
  const db = await getDatabase();
  const [row] = await db.select<{ off: number }>(
    "SELECT strftime('%s', review_due) - strftime('%s', datetime('now', '+' || $2 || ' days')) AS off FROM vocab_word WHERE id = $1",
    [id, days],
  );
  return row.off;
}

describe("saving words", () => {
  it("upserts by the lower-cased word: the meaning is replaced, a missing context, set or help kept", async () => {
    const set = await storeSet("Words source");
    await saveWord({ word: "Decline", meaning: "감소", context: "Sales declined.", testId: set.id, ai: help });
    await saveWord({ word: "decline", meaning: "거절하다", context: null, testId: null, ai: null });
    const saved = await word("DECLINE");
    expect(saved).toMatchObject({
      word: "decline",
      meaning: "거절하다",
      context: "Sales declined.",
      testId: set.id,
      testTitle: "Words source",
      ai: help,
      intervalDays: null,
    });
    expect(saved.reviewDue).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);

    await saveWord({ word: "decline", meaning: "하락", context: "Prices declined.", testId: null, ai: null });
    expect((await word("decline")).context).toBe("Prices declined.");
  });

  it("edits the meaning trimmed and deletes a word", async () => {
    await saveWord({ word: "erode", meaning: "", context: null, testId: null, ai: null });
    const { id } = await word("erode");
    await setWordMeaning(id, "  침식하다 ");
    expect((await word("erode")).meaning).toBe("침식하다");
    await deleteWord(id);
    expect(await findWord("erode")).toBeNull();
  });

  it("reads a broken stored help as none", async () => {
    await saveWord({ word: "garbled", meaning: "m", context: null, testId: null, ai: null });
    const db = await getDatabase();
    await db.execute("UPDATE vocab_word SET ai_json = '{not json' WHERE word = 'garbled'");
    expect((await word("garbled")).ai).toBeNull();
  });
});

describe("the flash-card schedule", () => {
  it("not known then known gives no interval due tomorrow, then interval 1", async () => {
    await saveWord({ word: "wane", meaning: "줄어들다", context: null, testId: null, ai: null });
    const first = await word("wane");
    await reviewWord(first, false);
    const unknown = await word("wane");
    expect(unknown.intervalDays).toBeNull();
    expect(Math.abs(await dueOffset(first.id, 1))).toBeLessThanOrEqual(5);
    await reviewWord(unknown, true);
    const known = await word("wane");
    expect(known.intervalDays).toBe(1);
    await reviewWord(known, true);
    expect((await word("wane")).intervalDays).toBe(3);
    expect(Math.abs(await dueOffset(first.id, 3))).toBeLessThanOrEqual(5);
  });

  it("counts due words the same way in SQL, in the list and against the UTC time text", async () => {
    const db = await getDatabase();
    await db.execute("DELETE FROM vocab_word");
    const offsets = ["-3 days", "-2 hours", "-1 minutes", "+1 minutes", "+13 hours", "+2 days"];
    for (const [i, offset] of offsets.entries()) {
      await db.execute("INSERT INTO vocab_word (word, meaning, review_due) VALUES ($1, 'm', datetime('now', $2))", [`due${i}`, offset]);
    }
    const due = await listWords(true);
    expect(due.map((w) => w.word)).toEqual(["due0", "due1", "due2"]);
    expect(await countDueWords()).toBe(3);
    expect(countDueAt(await listWords(), databaseTimeNow())).toBe(3);
    expect((await listWords()).map((w) => w.word)).toEqual(["due5", "due4", "due3", "due2", "due1", "due0"]);
  });

  it("writes the current time as SQLite does, in UTC whatever the time zone", async () => {
    const db = await getDatabase();
    const [{ now }] = await db.select<{ now: string }>("SELECT datetime('now') AS now");
    const ours = databaseTimeNow();
    expect(ours).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(Math.abs(Date.parse(ours.replace(" ", "T") + "Z") - Date.parse(now.replace(" ", "T") + "Z"))).toBeLessThan(5000);
    expect(databaseTimeNow(new Date(Date.UTC(2026, 0, 2, 3, 4, 5)))).toBe("2026-01-02 03:04:05");
  });
});

describe("topWordSets", () => {
  it("ranks sets by saved words, ties to the higher set id, words of deleted sets uncounted", async () => {
    const db = await getDatabase();
    await db.execute("DELETE FROM vocab_word");
    const [older, newer, gone] = [await storeSet("Older"), await storeSet("Newer"), await storeSet("Gone")];
    const save = (w: string, testId: number) => saveWord({ word: w, meaning: "m", context: null, testId, ai: null });
    await save("alpha", older.id);
    await save("beta", older.id);
    await save("gamma", newer.id);
    await save("delta", newer.id);
    for (const w of ["e1", "e2", "e3"]) await save(w, gone.id);
    await saveWord({ word: "loose", meaning: "m", context: null, testId: null, ai: null });
    await deleteSet(gone.id);

    expect(await topWordSets()).toEqual([
      { testId: newer.id, title: "Newer", count: 2 },
      { testId: older.id, title: "Older", count: 2 },
    ]);
    expect(await topWordSets(1)).toHaveLength(1);
    expect((await word("e1")).testId).toBeNull();
  });
});
