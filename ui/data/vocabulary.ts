// The vocabulary list: saved words with their flash-card schedule, and the
// counts the records and home pages show. Due times are always SQLite's clock.
import { getDatabase } from "./db";
import { nextInterval } from "./notes";

/** The AI's explanation of a word in its sentence, stored as JSON with the word. */
export interface WordHelp {
  meaning: string;
  explanation: string;
  synonyms: string[];
  collocations: string[];
  example: string;
}

export interface VocabWord {
  id: number;
  word: string;
  meaning: string;
  context: string | null;
  testId: number | null;
  testTitle: string | null;
  ai: WordHelp | null;
  intervalDays: number | null;
  reviewDue: string;
  createdAt: string;
}

export interface WordSetCount {
  testId: number;
  title: string;
  count: number;
}

interface VocabRow {
  id: number;
  word: string;
  meaning: string;
  context: string | null;
  test_id: number | null;
  test_title: string | null;
  ai_json: string | null;
  interval_days: number | null;
  review_due: string;
  created_at: string;
}

const wordSelect = "SELECT v.*, t.title AS test_title FROM vocab_word v LEFT JOIN test t ON t.id = v.test_id";

function storedHelp(json: string | null): WordHelp | null {
  if (json === null) return null;
  try {
    const value: unknown = JSON.parse(json);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as WordHelp) : null;
  } catch {
    return null;
  }
}

function wordOf(row: VocabRow): VocabWord {
  return {
    id: row.id,
    word: row.word,
    meaning: row.meaning,
    context: row.context,
    testId: row.test_id,
    testTitle: row.test_title,
    ai: storedHelp(row.ai_json),
    intervalDays: row.interval_days,
    reviewDue: row.review_due,
    createdAt: row.created_at,
  };
}

/** All words, newest first; or the due ones only, the longest overdue first. */
export async function listWords(dueOnly = false): Promise<VocabWord[]> {
  const db = await getDatabase();
  const rows = await db.select<VocabRow>(
    dueOnly ? `${wordSelect} WHERE v.review_due <= datetime('now') ORDER BY v.review_due` : `${wordSelect} ORDER BY v.id DESC`,
  );
  return rows.map(wordOf);
}

/** The saved row of a word, whatever its capitals, or null. */
export async function findWord(word: string): Promise<VocabWord | null> {
  const db = await getDatabase();
  const rows = await db.select<VocabRow>(`${wordSelect} WHERE v.word = $1`, [word.toLowerCase()]);
  return rows[0] ? wordOf(rows[0]) : null;
}

export interface WordToSave {
  word: string;
  meaning: string;
  context: string | null;
  testId: number | null;
  ai: WordHelp | null;
}

/** Saves a word, or updates its meaning (and any new context, set or help) when it is saved already; the schedule stays. */
export async function saveWord(entry: WordToSave): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    `INSERT INTO vocab_word (word, meaning, context, test_id, ai_json) VALUES ($1, $2, $3, $4, $5)
     ON CONFLICT(word) DO UPDATE SET meaning = excluded.meaning,
       context = COALESCE(excluded.context, context),
       test_id = COALESCE(excluded.test_id, test_id),
       ai_json = COALESCE(excluded.ai_json, ai_json)`,
    [entry.word.toLowerCase(), entry.meaning, entry.context, entry.testId, entry.ai ? JSON.stringify(entry.ai) : null],
  );
}

export async function setWordMeaning(id: number, meaning: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("UPDATE vocab_word SET meaning = $1 WHERE id = $2", [meaning.trim(), id]);
}

export async function deleteWord(id: number): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM vocab_word WHERE id = $1", [id]);
}

/** A flash-card answer: known moves to the next interval; not known clears it and brings the word back tomorrow. */
export async function reviewWord(word: Pick<VocabWord, "id" | "intervalDays">, known: boolean): Promise<void> {
  const days = known ? nextInterval(word.intervalDays) : 1;
  const db = await getDatabase();
  await db.execute(
    "UPDATE vocab_word SET interval_days = $1, review_due = datetime('now', '+' || $2 || ' days') WHERE id = $3",
    [known ? days : null, days, word.id],
  );
}

/** The sets most words were saved from; ties go to the newer set, words of deleted sets are not counted. */
export async function topWordSets(limit = 5): Promise<WordSetCount[]> {
  const db = await getDatabase();
  return db.select<WordSetCount>(
    `SELECT t.id AS testId, t.title AS title, count(*) AS count
     FROM vocab_word v JOIN test t ON t.id = v.test_id
     GROUP BY t.id ORDER BY count DESC, t.id DESC LIMIT $1`,
    [limit],
  );
}

/** Words due now by the database's clock. */
export async function countDueWords(): Promise<number> {
  const db = await getDatabase();
  const rows = await db.select<{ n: number }>("SELECT count(*) AS n FROM vocab_word WHERE review_due <= datetime('now')");
  return rows[0]?.n ?? 0;
}

/** The current UTC time in the database's form "YYYY-MM-DD HH:MM:SS", for comparing with stored due times. */
export function databaseTimeNow(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return (
    `${now.getUTCFullYear()}-${pad(now.getUTCMonth() + 1)}-${pad(now.getUTCDate())} ` +
    `${pad(now.getUTCHours())}:${pad(now.getUTCMinutes())}:${pad(now.getUTCSeconds())}`
  );
}

/** Words due at the given database time (text comparison, as SQLite compares them). */
export function countDueAt(words: readonly Pick<VocabWord, "reviewDue">[], now: string): number {
  return words.filter((word) => word.reviewDue !== null && word.reviewDue <= now).length;
}
