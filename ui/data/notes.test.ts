import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { saveAttempt } from "./attempts";
import { getDatabase } from "./db";
import { findNote, listWrongAnswers, markLearned, nextInterval, saveNoteMemo } from "./notes";
import { setQuestionReported } from "./sets";
import { storeSet } from "./testFixtures";

let core: Headless;
beforeAll(() => {
  core = installHeadless();
});
afterAll(() => core.dispose());

/** True when the stored due time is N days from SQLite's own now (within a few seconds). */
async function dueInDays(questionId: number, days: number): Promise<boolean> {
  const db = await getDatabase();
  const [row] = await db.select<{ ok: number }>(
    `SELECT review_due BETWEEN datetime('now', '+' || $2 || ' days', '-10 seconds') AND datetime('now', '+' || $2 || ' days') AS ok
     FROM note WHERE question_id = $1 ORDER BY id LIMIT 1`,
    [questionId, days],
  );
  return row?.ok === 1;
}

async function answer(setId: number, questionId: number, userAnswer: string, isCorrect: boolean): Promise<number> {
  return saveAttempt(setId, 30, isCorrect ? 1 : 0, null, [{ questionId, userAnswer, isCorrect }]);
}

async function questionsOf(title: string, count = 2) {
  const set = await storeSet(title, "reading", count);
  return { set, questions: set.passages[0].groups[0].questions.map((q) => q.id) };
}

describe("nextInterval", () => {
  it.each([
    [null, 1],
    [1, 3],
    [3, 7],
    [7, 15],
    [15, 30],
    [30, 30],
    [2, 3],
    [45, 30],
  ])("after %s comes %s", (current, next) => {
    expect(nextInterval(current)).toBe(next);
  });
});

describe("markLearned and memos", () => {
  it("walks 1, 3, 7, 15, 30, 30 with due times from SQLite's clock", async () => {
    const { questions } = await questionsOf("Schedule", 1);
    const q = questions[0];
    for (const days of [1, 3, 7, 15, 30, 30]) {
      expect(await markLearned(q)).toBe(days);
      expect(await dueInDays(q, days)).toBe(true);
    }
    expect((await findNote(q))?.interval_days).toBe(30);
  });

  it("starts a memo-only note at one day, and a blank memo without a note creates nothing", async () => {
    const { questions } = await questionsOf("Memo first");
    const [memoOnly, blank] = questions;
    await saveNoteMemo(memoOnly, "  paraphrase missed  ");
    expect(await findNote(memoOnly)).toMatchObject({ interval_days: 1, review_due: null });
    expect(await markLearned(memoOnly)).toBe(1);

    await saveNoteMemo(blank, "   ");
    expect(await findNote(blank)).toBeNull();
  });

  it("clears a memo with a blank one and keeps the schedule", async () => {
    const { questions } = await questionsOf("Memo cleared", 1);
    const q = questions[0];
    await markLearned(q);
    await markLearned(q);
    await saveNoteMemo(q, "keep the schedule");
    await saveNoteMemo(q, " ");
    const db = await getDatabase();
    expect(await db.select("SELECT memo, interval_days FROM note WHERE question_id = $1", [q])).toEqual([{ memo: null, interval_days: 3 }]);
  });

  it("gives one note for two quick presses and two quick memo saves", async () => {
    const { questions } = await questionsOf("Quick presses");
    const [pressed, memo] = questions;
    await Promise.all([markLearned(pressed), markLearned(pressed)]);
    await Promise.all([saveNoteMemo(memo, "first"), saveNoteMemo(memo, "second")]);
    const db = await getDatabase();
    const counts = await db.select<{ question_id: number; n: number }>(
      "SELECT question_id, count(*) AS n FROM note WHERE question_id IN ($1, $2) GROUP BY question_id ORDER BY question_id",
      [pressed, memo],
    );
    expect(counts.map((c) => c.n)).toEqual([1, 1]);
  });
});

describe("listWrongAnswers", () => {
  it("lists wrong, right, wrong once with two misses and the newest attempt's answer and date", async () => {
    const { set, questions } = await questionsOf("Wrong right wrong", 1);
    const q = questions[0];
    await answer(set.id, q, "B", false);
    await answer(set.id, q, "A", true);
    expect((await listWrongAnswers(true)).some((n) => n.questionId === q)).toBe(false);
    const latest = await answer(set.id, q, "", false);

    const db = await getDatabase();
    const [attempt] = await db.select<{ started_at: string }>("SELECT started_at FROM attempt WHERE id = $1", [latest]);
    const note = (await listWrongAnswers()).find((n) => n.questionId === q);
    expect(note).toEqual({
      questionId: q,
      testId: set.id,
      testTitle: "Wrong right wrong",
      number: 1,
      type: "mcq",
      prompt: null,
      userAnswer: "",
      answer: ["A"],
      date: attempt.started_at,
      misses: 2,
      memo: null,
    });
  });

  it("never lists a reported question, not even in all mode", async () => {
    const { set, questions } = await questionsOf("Reported", 1);
    await answer(set.id, questions[0], "C", false);
    await setQuestionReported(questions[0], true);
    for (const all of [false, true]) {
      expect((await listWrongAnswers(all)).some((n) => n.questionId === questions[0])).toBe(false);
    }
  });

  it("hides a learned question until its due time passes; all mode still shows it", async () => {
    const { set, questions } = await questionsOf("Learned", 1);
    const q = questions[0];
    await answer(set.id, q, "D", false);
    await markLearned(q);
    expect((await listWrongAnswers()).some((n) => n.questionId === q)).toBe(false);
    expect((await listWrongAnswers(true)).some((n) => n.questionId === q)).toBe(true);

    const db = await getDatabase();
    await db.execute("UPDATE note SET review_due = datetime('now', '-1 seconds') WHERE question_id = $1", [q]);
    expect((await listWrongAnswers()).some((n) => n.questionId === q)).toBe(true);
  });

  it("orders by misses, then newest attempt first, and reads old data's duplicate notes by the lowest id", async () => {
    const { set, questions } = await questionsOf("Order", 3);
    const [twice, once, newer] = questions;
    await answer(set.id, twice, "B", false);
    await answer(set.id, twice, "B", false);
    await answer(set.id, once, "C", false);
    await answer(set.id, newer, "C", false);
    const db = await getDatabase();
    await db.execute("INSERT INTO note (question_id, memo, review_due) VALUES ($1, 'older', datetime('now', '-1 days'))", [once]);
    await db.execute("INSERT INTO note (question_id, memo, review_due) VALUES ($1, 'newer', datetime('now', '+9 days'))", [once]);

    const listed = (await listWrongAnswers()).filter((n) => n.testId === set.id);
    expect(listed.map((n) => [n.questionId, n.misses, n.memo])).toEqual([
      [twice, 2, null],
      [newer, 1, null],
      [once, 1, "older"],
    ]);
    const rows = await db.select<{ id: number }>("SELECT id FROM note WHERE question_id = $1 ORDER BY id", [once]);
    expect((await findNote(once))?.id).toBe(rows[0].id);
  });
});
