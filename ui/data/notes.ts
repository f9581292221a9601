// Wrong-answer notes: the wrong answers still to review, and each question's
// note with its memo and review schedule. Due times are always SQLite's clock.
import { acceptedAnswers } from "../model/answers";
import { cwordQuestionTexts } from "./cwordPassages";
import { getDatabase } from "./db";

export { acceptedAnswers };

/** Review intervals in days, shared by the notes and the vocabulary schedule. */
export const reviewIntervals: readonly number[] = [1, 3, 7, 15, 30];

/** The next interval after the current one: 1 to start, then 3, 7, 15, 30 and 30 again. */
export function nextInterval(current: number | null): number {
  if (current === null) return 1;
  return reviewIntervals.find((days) => days > current) ?? 30;
}

export interface WrongAnswerNote {
  questionId: number;
  testId: number;
  testTitle: string;
  number: number;
  type: string;
  prompt: string | null;
  userAnswer: string;
  answer: string[];
  date: string;
  misses: number;
  memo: string | null;
}

/** A row as the query gives it: the note's fields, with the answer still as its JSON text. */
type WrongAnswerRow = Omit<WrongAnswerNote, "answer"> & { answer: string | null | string[] };

// One grouped pass over `response` (its question_id has no index) gives each
// question's latest response and its misses: with max() as the only min/max
// aggregate, SQLite takes the bare columns from the row that holds the maximum.
// Notes are grouped the same way, so a question with several notes uses the one
// with the lowest id. Columns are named as the fields of WrongAnswerNote.
const wrongAnswersSql = `
WITH latest AS (
  SELECT question_id, max(id) AS response_id, attempt_id, user_answer, is_correct, sum(is_correct = 0) AS misses
  FROM response GROUP BY question_id
), first_note AS (
  SELECT question_id, min(id) AS note_id FROM note WHERE question_id IS NOT NULL GROUP BY question_id
)
SELECT q.id AS questionId, t.id AS testId, t.title AS testTitle, q.number AS number, g.type AS type,
       q.prompt AS prompt, COALESCE(l.user_answer, '') AS userAnswer, q.answer_json AS answer,
       a.started_at AS date, l.misses AS misses, n.memo AS memo
FROM latest l
JOIN attempt a ON a.id = l.attempt_id
JOIN question q ON q.id = l.question_id
JOIN question_group g ON g.id = q.group_id
JOIN passage p ON p.id = g.passage_id
JOIN test t ON t.id = p.test_id
LEFT JOIN first_note fn ON fn.question_id = l.question_id
LEFT JOIN note n ON n.id = fn.note_id
WHERE l.is_correct = 0
  AND NOT EXISTS (SELECT 1 FROM question_flag f WHERE f.question_id = l.question_id)
  AND ($1 OR n.review_due IS NULL OR n.review_due <= datetime('now'))
ORDER BY l.misses DESC, a.id DESC`;

/** Questions whose latest response is wrong and that are not reported; due ones only unless `all`. */
export async function listWrongAnswers(all = false): Promise<WrongAnswerNote[]> {
  const db = await getDatabase();
  const rows = await db.select<WrongAnswerRow>(wrongAnswersSql, [all]);
  // The rows carry the notes' own names, so they become the notes in place.
  for (const row of rows) row.answer = acceptedAnswers(row.answer as string | null);
  // A Complete the Words note shows the sentence around its blank, not the stem alone.
  const cword = await cwordQuestionTexts(rows.filter((row) => row.type === "cword").map((row) => row.questionId));
  for (const row of rows) row.prompt = cword.get(row.questionId)?.sentence ?? row.prompt;
  return rows as WrongAnswerNote[];
}

export interface NoteSchedule {
  id: number;
  interval_days: number;
  review_due: string | null;
}

/** The question's note (the one with the lowest id when old data holds several), or null. */
export async function findNote(questionId: number): Promise<NoteSchedule | null> {
  const db = await getDatabase();
  const rows = await db.select<NoteSchedule>(
    "SELECT id, interval_days, review_due FROM note WHERE question_id = $1 ORDER BY id LIMIT 1",
    [questionId],
  );
  return rows[0] ?? null;
}

/** "Learned": moves the question's note to its next interval (1 when it had no due time) and returns it. */
export async function markLearned(questionId: number): Promise<number> {
  const note = await findNote(questionId);
  const days = note?.review_due ? nextInterval(note.interval_days) : nextInterval(null);
  const db = await getDatabase();
  if (note) {
    await db.execute(
      "UPDATE note SET interval_days = $1, review_due = datetime('now', '+' || $2 || ' days') WHERE id = $3",
      [days, days, note.id],
    );
    return days;
  }
  // One guarded statement: of two quick presses only one inserts a note.
  await db.execute(
    `INSERT INTO note (question_id, interval_days, review_due)
     SELECT $1, $2, datetime('now', '+' || $3 || ' days')
     WHERE NOT EXISTS (SELECT 1 FROM note WHERE question_id = $1)`,
    [questionId, days, days],
  );
  return days;
}

/** Stores the memo (trimmed; blank clears it). A blank memo on a question without a note creates nothing. */
export async function saveNoteMemo(questionId: number, memo: string): Promise<void> {
  const text = memo.trim() || null;
  const note = await findNote(questionId);
  const db = await getDatabase();
  if (note) {
    await db.execute("UPDATE note SET memo = $1 WHERE id = $2", [text, note.id]);
    return;
  }
  if (text === null) return;
  const inserted = await db.execute(
    `INSERT INTO note (question_id, memo) SELECT $1, $2
     WHERE NOT EXISTS (SELECT 1 FROM note WHERE question_id = $1)`,
    [questionId, text],
  );
  if (inserted.rowsAffected === 0) await saveNoteMemo(questionId, text);
}
