// Attempts and their responses, saved when a test is submitted.
import { getDatabase, insertIdOf } from "./db";
import { queuedSavesSettled } from "./saveQueue";

/** One answer of a submitted test. */
export interface ResponseRecord {
  questionId: number;
  /** An empty text when unanswered. */
  userAnswer: string;
  isCorrect: boolean;
}

/**
 * Saves a submitted test with one response per question and returns the
 * attempt id (0 when the facility reports none). The attempt, its responses
 * and the end of the set's draft go in one batch: after a sudden stop there is
 * either the whole attempt and no draft, or the draft to submit again and no
 * attempt. The batch waits for the draft writes queued before it, so a draft
 * stored just before submitting never comes back after it; it does not join
 * the queue, so the queue's wait for it keeps its own time limit.
 */
export async function saveAttempt(
  setId: number,
  durationSec: number,
  score: number,
  band: number | null,
  responses: readonly ResponseRecord[],
): Promise<number> {
  await queuedSavesSettled();
  const db = await getDatabase();
  const [inserted] = await db.executeBatch([
    {
      query: "INSERT INTO attempt (test_id, duration_sec, score, band) VALUES ($1, $2, $3, $4)",
      values: [setId, durationSec, score, band],
    },
    ...responses.map((response) => ({
      query: "INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES ($1, $2, $3, $4)",
      values: [insertIdOf(0), response.questionId, response.userAnswer, response.isCorrect ? 1 : 0],
    })),
    { query: "DELETE FROM practice_draft WHERE test_id = $1", values: [setId] },
  ]);
  return inserted.lastInsertId ?? 0;
}

/** Rewrites the score and band of a saved attempt (after a question was reported or un-reported). */
export async function updateAttemptScore(attemptId: number, score: number, band: number | null): Promise<void> {
  const db = await getDatabase();
  await db.execute("UPDATE attempt SET score = $1, band = $2 WHERE id = $3", [score, band, attemptId]);
}
