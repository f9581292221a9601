// Set storage: one validated practice set becomes rows of test, passage,
// question_group, question and test_source, identified by a content hash so the
// same set is never stored twice; plus the readers the library and players use.
import type { GroupType, PracticeSet, SetModule, SetOption, SetQuestion, SetSection } from "../model/set";
import { isPlainObject } from "../model/set";
import { paragraphsToHtml } from "../model/paragraphs";
import { countAnsweredJson } from "../model/answers";
import { getDatabase, sourceIdForAdapter, type Database, type SqlValue } from "./db";
import { announceLibraryChange } from "./libraryChanges";

/** Origins a set can be stored under. "mine" exists only as the reading of a set without a source. */
export type SetAdapter = "sample" | "ai" | "shared";
export type SetOrigin = "sample" | "ai" | "mine" | "shared";

/** The learner's unfinished attempt on a set, as the lists show it. */
export interface DraftInfo {
  answered: number;
  updatedAt: string;
}

/** The request behind a set written by the AI set writer. */
export interface SetGenInfo {
  topic: string;
  band: number;
  provider: string;
  model: string;
  /** The parsed generation options; {} when missing or unreadable. */
  options: Record<string, unknown>;
}

/** One row of the library list. */
export interface SetListItem {
  id: number;
  title: string;
  kind: SetSection;
  createdAt: string;
  questionCount: number;
  passageCount: number;
  entries: number;
  attempts: number;
  lastScore: number | null;
  lastBand: number | null;
  /** What lastScore is out of (see `lastScoreOutOf`). */
  lastScoreOutOf: number;
  origin: SetOrigin;
  gen: SetGenInfo | null;
  draft: DraftInfo | null;
}

export interface StoredQuestion {
  id: number;
  number: number;
  prompt: string | null;
  options: SetOption[];
  answer: string[];
  frame: string | null;
}

export interface StoredGroup {
  id: number;
  passageId: number;
  type: GroupType;
  instructions: string | null;
  questions: StoredQuestion[];
}

export interface StoredPassage {
  id: number;
  ord: number;
  title: string | null;
  bodyHtml: string;
  audio: string | null;
  sampleHtml: string | null;
  groups: StoredGroup[];
  module: SetModule | null;
}

/** A loaded set, as the players use it. */
export interface StoredSet {
  id: number;
  title: string;
  kind: SetSection;
  passages: StoredPassage[];
  origin: SetOrigin;
  ai: boolean;
  /** Ids of the set's questions the learner reported as flawed. */
  reported: number[];
}

export interface SetShape {
  kind: SetSection;
  questions: number;
}

const notFound = "세트를 찾을 수 없습니다.";

/** 64 lower-case hex digits of the SHA-256 of the text's UTF-8 bytes. */
export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/**
 * The stored and hashed JSON text of a validated set: compact, keys in the
 * order the validator built them, absent keys left out.
 */
export function setJsonText(set: PracticeSet): string {
  return JSON.stringify(set);
}

/** The content hash of a validated set. */
export function contentHash(set: PracticeSet): Promise<string> {
  return sha256Hex(setJsonText(set));
}

/** Id of the stored set with the same content, or null. Half-written sets have no hash and are never found. */
export async function findSetByContent(set: PracticeSet): Promise<number | null> {
  const db = await getDatabase();
  const rows = await db.select<{ id: number }>("SELECT id FROM test WHERE content_hash = $1", [await contentHash(set)]);
  return rows[0]?.id ?? null;
}

// Sets this page is writing right now. A set row without a hash that is not
// among them is the remainder of an interrupted save and may be removed.
const setsBeingWritten = new Set<number>();

function notBeingWritten(column: string): string {
  const ids = [...setsBeingWritten].filter(Number.isSafeInteger);
  return ids.length === 0 ? "1" : `${column} NOT IN (${ids.join(", ")})`;
}

/**
 * Removes sets whose save never finished (no content hash) and that nothing
 * refers to. A hash-less set with an attempt, a practice entry, a draft or an
 * exam slot (a restored database may hold one) stays as it is.
 */
async function removeHalfWrittenSets(db: Database): Promise<void> {
  await db.execute(
    `DELETE FROM test WHERE content_hash IS NULL AND ${notBeingWritten("id")}
       AND NOT EXISTS (SELECT 1 FROM attempt WHERE attempt.test_id = test.id)
       AND NOT EXISTS (SELECT 1 FROM practice_draft WHERE practice_draft.test_id = test.id)
       AND NOT EXISTS (SELECT 1 FROM exam_test WHERE exam_test.test_id = test.id)
       AND NOT EXISTS (SELECT 1 FROM practice_entry JOIN passage ON passage.id = practice_entry.passage_id
                       WHERE passage.test_id = test.id)`,
  );
}

/**
 * Stores a validated set under an adapter and returns its id. The content hash
 * is written last, so a save cut short leaves a set without a hash, which the
 * lists leave out and the next save removes (unless something refers to it).
 */
export async function saveSet(set: PracticeSet, adapter: SetAdapter): Promise<number> {
  const db = await getDatabase();
  const text = setJsonText(set);
  const hash = await sha256Hex(text);
  await removeHalfWrittenSets(db);
  const known = await db.select<{ id: number }>("SELECT id FROM test WHERE content_hash = $1", [hash]);
  if (known.length > 0) throw new Error("이미 라이브러리에 있는 세트입니다.");
  const inserted = await db.execute("INSERT INTO test (title, kind, content_hash, source_id) VALUES ($1, $2, NULL, $3)", [
    set.title,
    set.kind,
    await sourceIdForAdapter(adapter),
  ]);
  const id = inserted.lastInsertId;
  if (id === null) throw new Error("세트를 저장하지 못했습니다.");
  setsBeingWritten.add(id);
  try {
    await writeSetContent(db, id, set, text);
    await db.execute("UPDATE test SET content_hash = $1 WHERE id = $2", [hash, id]);
  } catch (error) {
    // The cascades remove what was written; should this delete fail too, the
    // row stays without a hash and the next save removes it.
    await db.execute("DELETE FROM test WHERE id = $1", [id]).catch(() => undefined);
    throw error;
  } finally {
    setsBeingWritten.delete(id);
  }
  announceLibraryChange();
  return id;
}

function insertedId(result: { lastInsertId: number | null }): number {
  if (result.lastInsertId === null) throw new Error("세트를 저장하지 못했습니다.");
  return result.lastInsertId;
}

// Questions go in one multi-row INSERT per group (in chunks well below SQLite's
// limit of bound values): each statement is a round trip to the core.
const questionColumns = 6;
const questionsPerStatement = 500;

async function insertQuestions(db: Database, groupId: number, questions: SetQuestion[]): Promise<void> {
  for (let start = 0; start < questions.length; start += questionsPerStatement) {
    const chunk = questions.slice(start, start + questionsPerStatement);
    const rows = chunk.map((_, row) => {
      const first = row * questionColumns + 1;
      return `(${Array.from({ length: questionColumns }, (_, k) => `$${first + k}`).join(", ")})`;
    });
    const values = chunk.flatMap((question) => [
      groupId,
      question.number,
      question.prompt ?? null,
      question.options === undefined ? null : JSON.stringify(question.options),
      JSON.stringify(question.answer),
      question.frame ?? null,
    ]);
    await db.execute(
      `INSERT INTO question (group_id, number, prompt, options_json, answer_json, frame) VALUES ${rows.join(", ")}`,
      values,
    );
  }
}

async function writeSetContent(db: Database, testId: number, set: PracticeSet, text: string): Promise<void> {
  for (const [ord, passage] of set.passages.entries()) {
    const passageId = insertedId(
      await db.execute(
        "INSERT INTO passage (test_id, ord, title, body_html, audio, sample_html, module) VALUES ($1, $2, $3, $4, $5, $6, $7)",
        [
          testId,
          ord,
          passage.title ?? null,
          paragraphsToHtml(passage.body),
          passage.audio ?? null,
          passage.sample === undefined ? null : paragraphsToHtml(passage.sample),
          passage.module ?? null,
        ],
      ),
    );
    for (const [groupOrd, group] of passage.groups.entries()) {
      const groupId = insertedId(
        await db.execute("INSERT INTO question_group (passage_id, ord, type, instructions) VALUES ($1, $2, $3, $4)", [
          passageId,
          groupOrd,
          group.type,
          group.instructions ?? null,
        ]),
      );
      await insertQuestions(db, groupId, group.questions);
    }
  }
  await db.execute("INSERT OR REPLACE INTO test_source (test_id, json) VALUES ($1, $2)", [testId, text]);
}

/**
 * Deletes stored built-in samples that are no longer current and that the
 * learner never used (no attempt, entry or draft).
 */
export async function pruneUnusedSamples(current: PracticeSet[]): Promise<void> {
  const db = await getDatabase();
  const currentHashes = new Set(await Promise.all(current.map(contentHash)));
  const unused = await db.select<{ id: number; content_hash: string | null }>(
    `SELECT t.id, t.content_hash FROM test t JOIN source s ON s.id = t.source_id
     WHERE s.adapter = $1 AND ${notBeingWritten("t.id")}
       AND NOT EXISTS (SELECT 1 FROM attempt a WHERE a.test_id = t.id)
       AND NOT EXISTS (SELECT 1 FROM practice_entry e JOIN passage p ON p.id = e.passage_id WHERE p.test_id = t.id)
       AND NOT EXISTS (SELECT 1 FROM practice_draft d WHERE d.test_id = t.id)`,
    ["sample"],
  );
  for (const row of unused) {
    if (row.content_hash === null || !currentHashes.has(row.content_hash)) {
      await db.execute("DELETE FROM test WHERE id = $1", [row.id]);
    }
  }
}

/**
 * Counts of a set `t` shared by the library list and the exam summaries:
 * questions, passages, practice entries, attempts and the score and band of
 * the newest attempt (highest id). The schema has no index on the set columns
 * of passage, question_group or attempt, so a correlated count per set scans
 * those tables once per set (seconds for a thousand sets); each table is
 * grouped once instead (`setCountsJoins`), giving the same values.
 */
export const setCountsSql = `
  COALESCE(cq.n, 0) AS question_count,
  COALESCE(cp.n, 0) AS passage_count,
  COALESCE(ce.n, 0) AS entry_count,
  COALESCE(ca.n, 0) AS attempt_count,
  la.score AS last_score,
  la.band AS last_band,
  CASE WHEN t.kind IN ('reading', 'listening') AND cp.modules > 0
    THEN (SELECT COUNT(*) FROM response r WHERE r.attempt_id = la.id) END AS last_route_count`;

/** The grouped sub-selects that `setCountsSql` reads, joined to the set `t`. */
export const setCountsJoins = `
  LEFT JOIN (SELECT p.test_id, COUNT(*) AS n FROM question q JOIN question_group g ON g.id = q.group_id
     JOIN passage p ON p.id = g.passage_id GROUP BY p.test_id) cq ON cq.test_id = t.id
  LEFT JOIN (SELECT test_id, COUNT(*) AS n, SUM(module IS NOT NULL AND module <> '') AS modules
     FROM passage GROUP BY test_id) cp ON cp.test_id = t.id
  LEFT JOIN (SELECT p.test_id, COUNT(*) AS n FROM practice_entry e JOIN passage p ON p.id = e.passage_id
     GROUP BY p.test_id) ce ON ce.test_id = t.id
  LEFT JOIN (SELECT test_id, COUNT(*) AS n, MAX(id) AS last_id FROM attempt GROUP BY test_id) ca ON ca.test_id = t.id
  LEFT JOIN attempt la ON la.id = ca.last_id`;

/** Columns that `setCountsSql` and a LEFT JOIN of practice_draft `d` give. */
export interface SetCountsRow {
  question_count: number;
  passage_count: number;
  entry_count: number;
  attempt_count: number;
  last_score: number | null;
  last_band: number | null;
  /** Responses of the newest attempt of an adaptive set (one per question of its route); null for other sets. */
  last_route_count: number | null;
  draft_answers: string | null;
  draft_updated_at: string | null;
}

/**
 * What the newest attempt's score is out of: for an adaptive set the questions
 * of the route that attempt took, else (or when the attempt stored no responses)
 * all of the set's questions.
 */
export function lastScoreOutOf(row: Pick<SetCountsRow, "question_count" | "last_route_count">): number {
  return row.last_route_count ? row.last_route_count : row.question_count;
}

/** The draft of a row joined with practice_draft, or null when the set has none. */
export function draftInfoOf(row: Pick<SetCountsRow, "draft_answers" | "draft_updated_at">): DraftInfo | null {
  if (row.draft_updated_at === null) return null;
  return { answered: countAnsweredJson(row.draft_answers ?? ""), updatedAt: row.draft_updated_at };
}

interface SetListRow extends SetCountsRow {
  id: number;
  title: string;
  kind: SetSection;
  created_at: string;
  adapter: SetOrigin | null;
  gen_test_id: number | null;
  gen_topic: string | null;
  gen_band: number | null;
  gen_provider: string | null;
  gen_model: string | null;
  gen_options: string | null;
}

/** The library list, newest first; with a kind, only that section. */
export async function listSets(kind?: SetSection | null): Promise<SetListItem[]> {
  const db = await getDatabase();
  const rows = await db.select<SetListRow>(
    `SELECT t.id, t.title, t.kind, t.created_at, s.adapter, ${setCountsSql},
       g.test_id AS gen_test_id, g.topic AS gen_topic, g.band AS gen_band, g.provider AS gen_provider,
       g.model AS gen_model, g.options_json AS gen_options,
       d.answers_json AS draft_answers, d.updated_at AS draft_updated_at
     FROM test t
     LEFT JOIN source s ON s.id = t.source_id
     LEFT JOIN test_gen g ON g.test_id = t.id
     LEFT JOIN practice_draft d ON d.test_id = t.id
     ${setCountsJoins}
     WHERE ($1 IS NULL OR t.kind = $1) AND t.content_hash IS NOT NULL
     ORDER BY t.id DESC`,
    [kind ?? null],
  );
  return rows.map((row) => ({
    id: row.id,
    title: row.title,
    kind: row.kind,
    createdAt: row.created_at,
    questionCount: row.question_count,
    passageCount: row.passage_count,
    entries: row.entry_count,
    attempts: row.attempt_count,
    lastScore: row.last_score,
    lastBand: row.last_band,
    lastScoreOutOf: lastScoreOutOf(row),
    origin: row.adapter ?? "mine",
    gen: genInfoOf(row),
    draft: draftInfoOf(row),
  }));
}

function genInfoOf(row: SetListRow): SetGenInfo | null {
  if (row.gen_test_id === null) return null;
  return {
    topic: row.gen_topic ?? "",
    band: row.gen_band ?? 0,
    provider: row.gen_provider ?? "",
    model: row.gen_model ?? "",
    options: parseOptions(row.gen_options),
  };
}

function parseOptions(text: string | null): Record<string, unknown> {
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    return isPlainObject(value) ? value : {};
  } catch {
    return {};
  }
}

interface PassageRow {
  id: number;
  ord: number;
  title: string | null;
  body_html: string;
  audio: string | null;
  sample_html: string | null;
  module: SetModule | null;
}

interface GroupRow {
  id: number;
  passage_id: number;
  type: GroupType;
  instructions: string | null;
}

interface QuestionRow {
  id: number;
  group_id: number;
  number: number;
  prompt: string | null;
  options_json: string | null;
  answer_json: string | null;
  frame: string | null;
}

/** A stored set with its passages, groups and questions in order. */
export async function loadSet(id: number): Promise<StoredSet> {
  const db = await getDatabase();
  const heads = await db.select<{ id: number; title: string; kind: SetSection; adapter: SetOrigin | null }>(
    "SELECT t.id, t.title, t.kind, s.adapter FROM test t LEFT JOIN source s ON s.id = t.source_id WHERE t.id = $1",
    [id],
  );
  const head = heads[0];
  if (!head) throw new Error(notFound);
  const params: SqlValue[] = [id];
  const passageRows = await db.select<PassageRow>(
    "SELECT id, ord, title, body_html, audio, sample_html, module FROM passage WHERE test_id = $1 ORDER BY ord",
    params,
  );
  const groupRows = await db.select<GroupRow>(
    `SELECT g.id, g.passage_id, g.type, g.instructions FROM question_group g
     JOIN passage p ON p.id = g.passage_id WHERE p.test_id = $1 ORDER BY p.ord, g.ord`,
    params,
  );
  const questionRows = await db.select<QuestionRow>(
    `SELECT q.id, q.group_id, q.number, q.prompt, q.options_json, q.answer_json, q.frame FROM question q
     JOIN question_group g ON g.id = q.group_id JOIN passage p ON p.id = g.passage_id
     WHERE p.test_id = $1 ORDER BY q.number`,
    params,
  );
  const reportedRows = await db.select<{ question_id: number }>(
    `SELECT f.question_id FROM question_flag f JOIN question q ON q.id = f.question_id
     JOIN question_group g ON g.id = q.group_id JOIN passage p ON p.id = g.passage_id
     WHERE p.test_id = $1 ORDER BY f.question_id`,
    params,
  );
  const passages = assembleSet(passageRows, groupRows, questionRows);
  const origin = head.adapter ?? "mine";
  return {
    id: head.id,
    title: head.title,
    kind: head.kind,
    passages,
    origin,
    ai: origin === "ai",
    reported: reportedRows.map((row) => row.question_id),
  };
}

function assembleSet(passageRows: PassageRow[], groupRows: GroupRow[], questionRows: QuestionRow[]): StoredPassage[] {
  const groups = new Map<number, StoredGroup>();
  const passages = new Map<number, StoredPassage>();
  for (const row of passageRows) {
    passages.set(row.id, {
      id: row.id,
      ord: row.ord,
      title: row.title,
      bodyHtml: row.body_html,
      audio: row.audio,
      sampleHtml: row.sample_html,
      groups: [],
      module: row.module,
    });
  }
  for (const row of groupRows) {
    const group: StoredGroup = {
      id: row.id,
      passageId: row.passage_id,
      type: row.type,
      instructions: row.instructions,
      questions: [],
    };
    groups.set(row.id, group);
    passages.get(row.passage_id)?.groups.push(group);
  }
  for (const row of questionRows) {
    groups.get(row.group_id)?.questions.push({
      id: row.id,
      number: row.number,
      prompt: row.prompt,
      options: row.options_json === null ? [] : (JSON.parse(row.options_json) as SetOption[]),
      answer: row.answer_json === null ? [] : (JSON.parse(row.answer_json) as string[]),
      frame: row.frame,
    });
  }
  return [...passages.values()];
}

/** The section and question count of a set, to choose its player. */
export async function getSetShape(id: number): Promise<SetShape> {
  const db = await getDatabase();
  const rows = await db.select<{ kind: SetSection; questions: number }>(
    `SELECT t.kind, (SELECT COUNT(*) FROM question q JOIN question_group g ON g.id = q.group_id
       JOIN passage p ON p.id = g.passage_id WHERE p.test_id = t.id) AS questions
     FROM test t WHERE t.id = $1`,
    [id],
  );
  if (!rows[0]) throw new Error(notFound);
  return { kind: rows[0].kind, questions: rows[0].questions };
}

/** Deletes a set; the cascades remove everything that belongs to it. */
export async function deleteSet(id: number): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM test WHERE id = $1", [id]);
}

/** Marks or unmarks a question as reported by the learner. */
export async function setQuestionReported(questionId: number, reported: boolean): Promise<void> {
  const db = await getDatabase();
  if (reported) await db.execute("INSERT OR IGNORE INTO question_flag (question_id) VALUES ($1)", [questionId]);
  else await db.execute("DELETE FROM question_flag WHERE question_id = $1", [questionId]);
}
