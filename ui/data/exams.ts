// Exams: section sets grouped into one whole test.
import type { SetSection } from "../model/set";
import { getDatabase, insertIdOf, type SqlValue } from "./db";
import { announceLibraryChange } from "./libraryChanges";
import { draftInfoOf, lastScoreOutOf, setCountsJoins, setCountsSql, type DraftInfo, type SetCountsRow } from "./sets";

export interface ExamMember {
  testId: number;
  skill: SetSection;
  /** Position from 0. */
  ord: number;
}

export interface ExamTestSummary {
  id: number;
  kind: SetSection;
  title: string;
  ord: number;
  questionCount: number;
  attempts: number;
  entries: number;
  lastScore: number | null;
  lastBand: number | null;
  lastScoreOutOf: number;
  draft: DraftInfo | null;
}

export interface ExamSummary {
  id: number;
  title: string;
  band: number | null;
  createdAt: string;
  /** In ord order. */
  tests: ExamTestSummary[];
}

/**
 * Groups sets into an exam and returns its id. The exam and its members go in
 * one batch: stored whole or not at all.
 */
export async function createExam(title: string, band: number | null, members: readonly ExamMember[]): Promise<number> {
  const db = await getDatabase();
  const [inserted] = await db.executeBatch([
    { query: "INSERT INTO exam (title, band) VALUES ($1, $2)", values: [title, band] },
    ...members.map((member) => ({
      query: "INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, $2, $3, $4)",
      values: [insertIdOf(0), member.testId, member.ord, member.skill],
    })),
  ]);
  if (inserted.lastInsertId === null) throw new Error("시험을 묶지 못했습니다.");
  announceLibraryChange();
  return inserted.lastInsertId;
}

interface ExamRow {
  id: number;
  title: string;
  band: number | null;
  created_at: string;
}

interface ExamTestRow extends SetCountsRow {
  exam_id: number;
  id: number;
  kind: SetSection;
  title: string;
  ord: number;
}

/** Every exam, newest first. */
export async function listExams(): Promise<ExamSummary[]> {
  const db = await getDatabase();
  const rows = await db.select<ExamRow>("SELECT id, title, band, created_at FROM exam ORDER BY id DESC");
  return summarise(rows);
}

/** One exam with its sets. */
export async function getExam(examId: number): Promise<ExamSummary> {
  const db = await getDatabase();
  const rows = await db.select<ExamRow>("SELECT id, title, band, created_at FROM exam WHERE id = $1", [examId]);
  if (rows.length === 0) throw new Error("시험을 찾을 수 없습니다.");
  return (await summarise(rows))[0];
}

function placeholders(count: number): string {
  return Array.from({ length: count }, (_, i) => `$${i + 1}`).join(", ");
}

async function summarise(exams: ExamRow[]): Promise<ExamSummary[]> {
  if (exams.length === 0) return [];
  const db = await getDatabase();
  const rows = await db.select<ExamTestRow>(
    `SELECT et.exam_id, t.id, t.kind, t.title, et.ord, ${setCountsSql},
       d.answers_json AS draft_answers, d.updated_at AS draft_updated_at
     FROM exam_test et JOIN test t ON t.id = et.test_id
     LEFT JOIN practice_draft d ON d.test_id = t.id
     ${setCountsJoins}
     WHERE et.exam_id IN (${placeholders(exams.length)})
     ORDER BY et.exam_id, et.ord`,
    exams.map((exam) => exam.id),
  );
  const tests = new Map<number, ExamTestSummary[]>(exams.map((exam) => [exam.id, []]));
  for (const row of rows) {
    tests.get(row.exam_id)?.push({
      id: row.id,
      kind: row.kind,
      title: row.title,
      ord: row.ord,
      questionCount: row.question_count,
      attempts: row.attempt_count,
      entries: row.entry_count,
      lastScore: row.last_score,
      lastBand: row.last_band,
      lastScoreOutOf: lastScoreOutOf(row),
      draft: draftInfoOf(row),
    });
  }
  return exams.map((exam) => ({
    id: exam.id,
    title: exam.title,
    band: exam.band,
    createdAt: exam.created_at,
    tests: tests.get(exam.id) ?? [],
  }));
}

/** Id of an exam whose members are exactly these sets (in any order), or null. */
export async function findExamForSets(setIds: readonly number[]): Promise<number | null> {
  const ids: SqlValue[] = [...new Set(setIds)];
  if (ids.length === 0) return null;
  const n = ids.length;
  const db = await getDatabase();
  const rows = await db.select<{ exam_id: number }>(
    `SELECT et.exam_id FROM exam_test et WHERE et.test_id IN (${placeholders(n)})
     GROUP BY et.exam_id
     HAVING COUNT(*) = ${n} AND (SELECT COUNT(*) FROM exam_test x WHERE x.exam_id = et.exam_id) = ${n}
     ORDER BY et.exam_id`,
    ids,
  );
  return rows[0]?.exam_id ?? null;
}

/** Deletes an exam together with every one of its sets and their records, in one batch. */
export async function deleteExam(examId: number): Promise<void> {
  const db = await getDatabase();
  const members = await db.select<{ test_id: number }>("SELECT test_id FROM exam_test WHERE exam_id = $1 ORDER BY ord", [
    examId,
  ]);
  await db.executeBatch([
    ...members.map((member) => ({ query: "DELETE FROM test WHERE id = $1", values: [member.test_id] })),
    { query: "DELETE FROM exam WHERE id = $1", values: [examId] },
  ]);
}
