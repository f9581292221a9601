// Attempts and their responses, saved when a test is submitted.
import { getDatabase } from "./db";

/** One answer of a submitted test. */
export interface ResponseRecord {
  questionId: number;
  /** An empty text when unanswered. */
  userAnswer: string;
  isCorrect: boolean;
}

/**
 * Saves a submitted test with one response per question and returns the
 * attempt id (0 when the facility reports none). When a response cannot be
 * written the attempt row goes again, so no attempt is left with part of its
 * responses.
 */
export async function saveAttempt(
  setId: number,
  durationSec: number,
  score: number,
  band: number | null,
  responses: readonly ResponseRecord[],
): Promise<number> {
  const db = await getDatabase();
  const inserted = await db.execute("INSERT INTO attempt (test_id, duration_sec, score, band) VALUES ($1, $2, $3, $4)", [
    setId,
    durationSec,
    score,
    band,
  ]);
  const attemptId = inserted.lastInsertId;
  if (attemptId === null) return 0;
  try {
    for (const response of responses) {
      await db.execute("INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES ($1, $2, $3, $4)", [
        attemptId,
        response.questionId,
        response.userAnswer,
        response.isCorrect ? 1 : 0,
      ]);
    }
  } catch (error) {
    await db.execute("DELETE FROM attempt WHERE id = $1", [attemptId]).catch(() => undefined);
    throw error;
  }
  return attemptId;
}

/** Rewrites the score and band of a saved attempt (after a question was reported or un-reported). */
export async function updateAttemptScore(attemptId: number, score: number, band: number | null): Promise<void> {
  const db = await getDatabase();
  await db.execute("UPDATE attempt SET score = $1, band = $2 WHERE id = $3", [score, band, attemptId]);
}
