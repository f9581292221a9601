// Writing and Speaking practice entries with their AI feedback.
import { getDatabase, type SqlValue } from "./db";

export interface EntryFeedback {
  provider: string;
  model: string;
  /** The parsed AI feedback JSON. */
  feedback: unknown;
  /** The feedback's created_at; an empty text when NULL. */
  createdAt: string;
}

export interface PracticeEntry {
  id: number;
  passageId: number;
  body: string;
  wordCount: number;
  durationSec: number | null;
  createdAt: string;
  feedback: EntryFeedback | null;
  /** Archived name of the recording, or null. */
  audio: string | null;
}

/** Body of a recording saved before it is transcribed. */
export const untranscribedBody = "(녹음 답변 · 받아쓰기 전)";

/**
 * Saves a written answer or a recording and returns the entry id (0 when
 * none). A recording's audio name goes in the same statement, so no entry is
 * ever left with the placeholder body and no audio.
 */
export async function addPracticeEntry(
  passageId: number,
  body: string,
  wordCount: number,
  durationSec: number | null,
  audio: string | null = null,
): Promise<number> {
  const db = await getDatabase();
  const result = await db.execute(
    "INSERT INTO practice_entry (passage_id, body, word_count, duration_sec, audio) VALUES ($1, $2, $3, $4, $5)",
    [passageId, body, wordCount, durationSec, audio],
  );
  return result.lastInsertId ?? 0;
}

/** Attaches the archived recording to an entry. */
export async function setEntryAudio(entryId: number, name: string, durationSec: number | null): Promise<void> {
  const db = await getDatabase();
  await db.execute("UPDATE practice_entry SET audio = $1, duration_sec = $2 WHERE id = $3", [name, durationSec, entryId]);
}

/** Number of white-space separated words of the trimmed text. */
export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/).length;
}

/** Stores the text of an entry (a transcript) as given, with its word count. */
export async function setEntryText(entryId: number, text: string): Promise<void> {
  const { query, values } = entryTextStatement(entryId, text);
  const db = await getDatabase();
  await db.execute(query, values);
}

function entryTextStatement(entryId: number, text: string): { query: string; values: SqlValue[] } {
  return { query: "UPDATE practice_entry SET body = $1, word_count = $2 WHERE id = $3", values: [text, wordCount(text), entryId] };
}

/** Stores the AI feedback of an entry, replacing an earlier one. */
export async function saveEntryFeedback(
  entryId: number,
  provider: string,
  model: string,
  feedback: { overall?: number | null },
): Promise<void> {
  const { query, values } = feedbackStatement(entryId, provider, model, feedback);
  const db = await getDatabase();
  await db.execute(query, values);
}

/**
 * Stores a recording's evaluation: its transcript as the entry's text (a
 * blank transcript leaves the text as it is) and the feedback, in one batch,
 * so the entry never keeps the transcript without the feedback it came with.
 */
export async function saveRecordingEvaluation(
  entryId: number,
  transcript: string,
  provider: string,
  model: string,
  feedback: { overall?: number | null },
): Promise<void> {
  const statements = [feedbackStatement(entryId, provider, model, feedback)];
  if (transcript !== "") statements.unshift(entryTextStatement(entryId, transcript));
  const db = await getDatabase();
  await db.executeBatch(statements);
}

function feedbackStatement(
  entryId: number,
  provider: string,
  model: string,
  feedback: { overall?: number | null },
): { query: string; values: SqlValue[] } {
  return {
    query: `INSERT INTO ai_feedback (entry_id, provider, model, feedback_json, band) VALUES ($1, $2, $3, $4, $5)
     ON CONFLICT(entry_id) DO UPDATE SET provider = excluded.provider, model = excluded.model,
       feedback_json = excluded.feedback_json, band = excluded.band, created_at = datetime('now')`,
    values: [entryId, provider, model, JSON.stringify(feedback), feedback.overall ?? null],
  };
}

interface EntryRow {
  id: number;
  passage_id: number;
  body: string;
  word_count: number;
  duration_sec: number | null;
  created_at: string;
  audio: string | null;
  provider: string | null;
  model: string | null;
  feedback_json: string | null;
  feedback_created_at: string | null;
}

/** Every entry on the set's passages, newest first, each with its feedback. */
export async function listPracticeEntries(setId: number): Promise<PracticeEntry[]> {
  const db = await getDatabase();
  const rows = await db.select<EntryRow>(
    `SELECT e.id, e.passage_id, e.body, e.word_count, e.duration_sec, e.created_at, e.audio,
       f.provider, f.model, f.feedback_json, f.created_at AS feedback_created_at
     FROM practice_entry e JOIN passage p ON p.id = e.passage_id
     LEFT JOIN ai_feedback f ON f.entry_id = e.id
     WHERE p.test_id = $1 ORDER BY e.id DESC`,
    [setId],
  );
  return rows.map((row) => ({
    id: row.id,
    passageId: row.passage_id,
    body: row.body,
    wordCount: row.word_count,
    durationSec: row.duration_sec,
    createdAt: row.created_at,
    feedback: feedbackOf(row),
    audio: row.audio,
  }));
}

function feedbackOf(row: EntryRow): EntryFeedback | null {
  if (!row.feedback_json || !row.provider || !row.model) return null;
  let feedback: unknown;
  try {
    feedback = JSON.parse(row.feedback_json);
  } catch {
    // One unreadable feedback must not hide the learner's entries.
    return null;
  }
  return { provider: row.provider, model: row.model, feedback, createdAt: row.feedback_created_at ?? "" };
}

/** Deletes an entry with its feedback; the recording stays in the audio archive. */
export async function deletePracticeEntry(entryId: number): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM practice_entry WHERE id = $1", [entryId]);
}
