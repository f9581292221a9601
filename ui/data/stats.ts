// Read-only statistics over the study database: the records page's tiles and
// charts and the home page's figures. Responses to questions the learner
// reported (a `question_flag` row) count in no accuracy figure; attempt
// counts, band means and study times are not filtered.
import { getDatabase } from "./db";
import { labelOf, sectionLabels } from "./labels";

export interface StudyOverview {
  attempts: number;
  /** Summed duration of all attempts and all practice entries. */
  seconds: number;
  /** Responses to unreported questions. */
  answered: number;
  correct: number;
  entries: number;
  /** Mean band of the five newest attempts that have one; null when none has. */
  recentBand: number | null;
}

export interface BandPoint {
  attemptId: number;
  /** The attempt's `started_at` (UTC database time). */
  date: string;
  band: number;
  title: string;
  kind: string;
}

export interface TypeAccuracyRow {
  type: string;
  answered: number;
  correct: number;
}

export interface LabelAccuracyRow {
  label: string;
  answered: number;
  correct: number;
}

export interface RecentSet {
  testId: number;
  title: string;
  kind: string;
  /** The newest attempt start or entry time of the set. */
  at: string;
}

/** The condition on a response `r` whose question the learner has not reported. */
const unreported = "NOT EXISTS (SELECT 1 FROM question_flag f WHERE f.question_id = r.question_id)";

/** Responses with their question and its group (`g`). */
const responsesWithGroup =
  "response r JOIN question q ON q.id = r.question_id JOIN question_group g ON g.id = q.group_id";

/** Responses with their group and their passage (`p`), whose `test_id` names the set. */
const responsesWithPassage = `${responsesWithGroup} JOIN passage p ON p.id = g.passage_id`;

/** Start of the current UTC day minus six days: the week covers today and the six UTC days before. */
const weekStart = "datetime('now', 'start of day', '-6 days')";

export async function studyOverview(): Promise<StudyOverview> {
  const db = await getDatabase();
  const [attempts, responses, entries, bands] = await Promise.all([
    db.select<{ attempts: number; seconds: number }>(
      "SELECT COUNT(*) AS attempts, COALESCE(SUM(duration_sec), 0) AS seconds FROM attempt",
    ),
    db.select<{ answered: number; correct: number }>(
      `SELECT COUNT(*) AS answered, COALESCE(SUM(r.is_correct), 0) AS correct FROM response r WHERE ${unreported}`,
    ),
    db.select<{ entries: number; seconds: number }>(
      "SELECT COUNT(*) AS entries, COALESCE(SUM(duration_sec), 0) AS seconds FROM practice_entry",
    ),
    db.select<{ band: number }>("SELECT band FROM attempt WHERE band IS NOT NULL ORDER BY id DESC LIMIT 5"),
  ]);
  const recentBand = bands.length === 0 ? null : bands.reduce((sum, row) => sum + row.band, 0) / bands.length;
  return {
    attempts: attempts[0]?.attempts ?? 0,
    seconds: (attempts[0]?.seconds ?? 0) + (entries[0]?.seconds ?? 0),
    answered: responses[0]?.answered ?? 0,
    correct: responses[0]?.correct ?? 0,
    entries: entries[0]?.entries ?? 0,
    recentBand,
  };
}

/** The 30 newest attempts with a band, oldest first. */
export async function bandTrend(): Promise<BandPoint[]> {
  const db = await getDatabase();
  const rows = await db.select<BandPoint>(
    `SELECT a.id AS attemptId, a.started_at AS date, a.band AS band, t.title AS title, t.kind AS kind
     FROM attempt a JOIN test t ON t.id = a.test_id
     WHERE a.band IS NOT NULL ORDER BY a.id DESC LIMIT 30`,
  );
  return rows.reverse();
}

export async function accuracyByType(): Promise<TypeAccuracyRow[]> {
  const db = await getDatabase();
  return db.select<TypeAccuracyRow>(
    `SELECT g.type AS type, COUNT(*) AS answered, COALESCE(SUM(r.is_correct), 0) AS correct
     FROM ${responsesWithGroup} WHERE ${unreported}
     GROUP BY g.type ORDER BY g.type`,
  );
}

const sectionOrder = "CASE t.kind WHEN 'reading' THEN 1 WHEN 'listening' THEN 2 WHEN 'writing' THEN 3 WHEN 'speaking' THEN 4 ELSE 5 END";

export async function accuracyBySection(): Promise<LabelAccuracyRow[]> {
  const db = await getDatabase();
  const rows = await db.select<{ kind: string; answered: number; correct: number }>(
    `SELECT t.kind AS kind, COUNT(*) AS answered, COALESCE(SUM(r.is_correct), 0) AS correct
     FROM ${responsesWithPassage} JOIN test t ON t.id = p.test_id
     WHERE ${unreported} GROUP BY t.kind ORDER BY MIN(${sectionOrder})`,
  );
  return rows.map((row) => ({ label: labelOf(sectionLabels, row.kind), answered: row.answered, correct: row.correct }));
}

/** Accuracy over the sets the set writer made, by the target band chosen for them. */
export async function accuracyByTargetBand(): Promise<LabelAccuracyRow[]> {
  const db = await getDatabase();
  const rows = await db.select<{ band: number; answered: number; correct: number }>(
    `SELECT tg.band AS band, COUNT(*) AS answered, COALESCE(SUM(r.is_correct), 0) AS correct
     FROM ${responsesWithPassage} JOIN test_gen tg ON tg.test_id = p.test_id
     WHERE ${unreported} GROUP BY tg.band ORDER BY tg.band`,
  );
  return rows.map((row) => ({ label: `Band ${row.band}`, answered: row.answered, correct: row.correct }));
}

/** Seconds studied in attempts and practice entries since the start of the UTC day six days ago. */
export async function weekStudySeconds(): Promise<number> {
  const db = await getDatabase();
  const rows = await db.select<{ seconds: number }>(
    `SELECT (SELECT COALESCE(SUM(duration_sec), 0) FROM attempt WHERE started_at >= ${weekStart})
          + (SELECT COALESCE(SUM(duration_sec), 0) FROM practice_entry WHERE created_at >= ${weekStart}) AS seconds`,
  );
  return rows[0]?.seconds ?? 0;
}

/** The sets last studied (attempts and practice entries), each once with its newest time. */
export async function recentSets(limit = 4): Promise<RecentSet[]> {
  const db = await getDatabase();
  return db.select<RecentSet>(
    `SELECT t.id AS testId, t.title AS title, t.kind AS kind, MAX(u.at) AS at
     FROM (SELECT test_id, started_at AS at FROM attempt
           UNION ALL
           SELECT p.test_id, e.created_at FROM practice_entry e JOIN passage p ON p.id = e.passage_id) u
     JOIN test t ON t.id = u.test_id
     GROUP BY t.id ORDER BY at DESC, t.id DESC LIMIT $1`,
    [limit],
  );
}
