import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { saveAttempt, updateAttemptScore } from "./attempts";
import { getDatabase } from "./db";
import { storeSet } from "./testFixtures";

describe("attempts through the real core", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless();
  });
  afterAll(() => core.dispose());

  it("saves an attempt with its responses in order and rewrites its score", async () => {
    const set = await storeSet("Attempted");
    const [q1, q2] = set.passages[0].groups[0].questions;
    const id = await saveAttempt(set.id, 95, 1, 3.5, [
      { questionId: q1.id, userAnswer: "A", isCorrect: true },
      { questionId: q2.id, userAnswer: "", isCorrect: false },
    ]);
    const db = await getDatabase();
    const [attempt] = await db.select<Record<string, unknown>>(
      "SELECT test_id, duration_sec, score, band, started_at FROM attempt WHERE id = $1",
      [id],
    );
    expect(attempt).toMatchObject({ test_id: set.id, duration_sec: 95, score: 1, band: 3.5 });
    expect(attempt.started_at).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    const responses = await db.select("SELECT question_id, user_answer, is_correct, time_spent FROM response WHERE attempt_id = $1 ORDER BY id", [id]);
    expect(responses).toEqual([
      { question_id: q1.id, user_answer: "A", is_correct: 1, time_spent: null },
      { question_id: q2.id, user_answer: "", is_correct: 0, time_spent: null },
    ]);

    await updateAttemptScore(id, 0, null);
    const [updated] = await db.select("SELECT score, band FROM attempt WHERE id = $1", [id]);
    expect(updated).toEqual({ score: 0, band: null });
  });

  it("removes the attempt again when a response cannot be written", async () => {
    const set = await storeSet("Attempt fails");
    const [q1] = set.passages[0].groups[0].questions;
    const db = await getDatabase();
    const before = await db.select<{ n: number }>("SELECT COUNT(*) AS n FROM attempt");
    await expect(
      saveAttempt(set.id, 10, 1, null, [
        { questionId: q1.id, userAnswer: "A", isCorrect: true },
        { questionId: 999999, userAnswer: "B", isCorrect: false },
      ]),
    ).rejects.toMatch(/FOREIGN KEY/);
    expect(await db.select("SELECT COUNT(*) AS n FROM attempt")).toEqual(before);
    expect(await db.select("SELECT COUNT(*) AS n FROM response WHERE question_id = $1", [q1.id])).toEqual([{ n: 0 }]);
  });
});
