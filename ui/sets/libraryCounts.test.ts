// The library's counts come from grouped sub-selects; they must give exactly
// what a per-set correlated count gives, over sets of every shape.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { getDatabase, type Database } from "../data/db";
import { listSets, type SetCountsRow } from "../data/sets";
import { getExam, listExams } from "../data/exams";
import { setRowMeta } from "./libraryFilter";

type Counts = { id: number } & Omit<SetCountsRow, "draft_answers" | "draft_updated_at">;

const correlated = `SELECT t.id,
  (SELECT COUNT(*) FROM question q JOIN question_group g ON g.id = q.group_id
     JOIN passage p ON p.id = g.passage_id WHERE p.test_id = t.id) AS question_count,
  (SELECT COUNT(*) FROM passage p WHERE p.test_id = t.id) AS passage_count,
  (SELECT COUNT(*) FROM practice_entry e JOIN passage p ON p.id = e.passage_id WHERE p.test_id = t.id) AS entry_count,
  (SELECT COUNT(*) FROM attempt a WHERE a.test_id = t.id) AS attempt_count,
  (SELECT a.score FROM attempt a WHERE a.test_id = t.id ORDER BY a.id DESC LIMIT 1) AS last_score,
  (SELECT a.band FROM attempt a WHERE a.test_id = t.id ORDER BY a.id DESC LIMIT 1) AS last_band
  FROM test t ORDER BY t.id DESC`;

let core: Headless;
let db: Database;

async function insert(query: string, values: unknown[]): Promise<number> {
  return (await db.execute(query, values as never)).lastInsertId ?? 0;
}

/** A set with passages holding `groups[p]` groups of `questions` each; a passage without groups is a task. */
async function addSet(title: string, kind: string, shape: number[][], entries: number[] = []): Promise<number> {
  const id = await insert("INSERT INTO test (title, kind, content_hash) VALUES ($1, $2, $3)", [title, kind, `h-${title}`]);
  for (const [ord, groups] of shape.entries()) {
    const passage = await insert("INSERT INTO passage (test_id, ord, body_html) VALUES ($1, $2, '')", [id, ord]);
    for (let e = 0; e < (entries[ord] ?? 0); e++) {
      await insert("INSERT INTO practice_entry (passage_id, body) VALUES ($1, 'x')", [passage]);
    }
    for (const [gord, questions] of groups.entries()) {
      const group = await insert("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, $2, 'mcq')", [passage, gord]);
      for (let n = 1; n <= questions; n++) {
        await insert("INSERT INTO question (group_id, number, answer_json) VALUES ($1, $2, '[\"A\"]')", [group, n]);
      }
    }
  }
  return id;
}

const attempt = (testId: number, score: number | null, band: number | null) =>
  insert("INSERT INTO attempt (test_id, score, band) VALUES ($1, $2, $3)", [testId, score, band]);

/** An attempt with a response for each of the given questions. */
async function attemptOn(testId: number, score: number, questions: readonly number[]): Promise<void> {
  const id = await attempt(testId, score, 3);
  for (const q of questions) await insert("INSERT INTO response (attempt_id, question_id, is_correct) VALUES ($1, $2, 1)", [id, q]);
}

/** The question ids of a set by passage, in order. */
async function questionsByPassage(testId: number): Promise<number[][]> {
  const rows = await db.select<{ ord: number; id: number }>(
    `SELECT p.ord, q.id FROM question q JOIN question_group g ON g.id = q.group_id JOIN passage p ON p.id = g.passage_id
     WHERE p.test_id = $1 ORDER BY p.ord, q.id`,
    [testId],
  );
  const out: number[][] = [];
  for (const r of rows) (out[r.ord] ??= []).push(r.id);
  return out;
}

beforeAll(async () => {
  core = installHeadless();
  db = await getDatabase();
  const a = await addSet("two passages, three groups", "reading", [[3, 4], [5]]);
  const b = await addSet("task set with entries", "writing", [[], []], [2, 1]);
  const c = await addSet("no passages", "listening", []);
  const d = await addSet("mixed", "writing", [[2], []], [0, 3]);
  const e = await addSet("one question", "reading", [[1]]);
  // Several attempts: the newest by id counts, even when an older one has a higher score.
  await attempt(a, 9, 5);
  await attempt(e, 1, 6);
  await attempt(a, 4, 3.5);
  await attempt(d, null, null);
  await attempt(a, 7, 4.5);
  const exam = await insert("INSERT INTO exam (title) VALUES ('exam')", []);
  for (const [ord, id] of [a, b, c, d].entries()) {
    await insert("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, $2, $3, 'reading')", [exam, id, ord]);
  }
  expect(b + c).toBeGreaterThan(0);
});

afterAll(() => core.dispose());

describe("library counts", () => {
  it("listSets gives the correlated counts of every set", async () => {
    const expected = await db.select<Counts>(correlated);
    const listed = (await listSets()).map((s) => ({
      id: s.id,
      question_count: s.questionCount,
      passage_count: s.passageCount,
      entry_count: s.entries,
      attempt_count: s.attempts,
      last_score: s.lastScore,
      last_band: s.lastBand,
    }));
    expect(listed).toEqual(expected);
    expect(expected.find((r) => r.question_count === 12)).toMatchObject({ passage_count: 2, attempt_count: 3, last_score: 7, last_band: 4.5 });
  });

  it("the exam summaries give the same counts, in exam order", async () => {
    const expected = new Map((await db.select<Counts>(correlated)).map((r) => [r.id, r]));
    const [summary] = await listExams();
    const exam = await getExam(summary.id);
    expect(exam.tests.map((t) => t.title)).toEqual(["two passages, three groups", "task set with entries", "no passages", "mixed"]);
    for (const t of exam.tests) {
      const r = expected.get(t.id)!;
      expect([t.questionCount, t.entries, t.attempts, t.lastScore, t.lastBand]).toEqual([
        r.question_count,
        r.entry_count,
        r.attempt_count,
        r.last_score,
        r.last_band,
      ]);
    }
  });

  it("an adaptive set's newest score is out of the questions of the route it took", async () => {
    const adaptive = await addSet("adaptive", "reading", [[3], [2], [1]]);
    await db.execute(
      "UPDATE passage SET module = CASE ord WHEN 0 THEN 'router' WHEN 1 THEN 'lower' ELSE 'upper' END WHERE test_id = $1",
      [adaptive],
    );
    const [router, lower, upper] = await questionsByPassage(adaptive);
    await attemptOn(adaptive, 4, [...router, ...upper]);
    await attemptOn(adaptive, 4, [...router, ...lower]);
    // Modules outside Reading and Listening do not route; a plain set keeps all its questions.
    const modularWriting = await addSet("modular writing", "writing", [[2], [1]]);
    await db.execute("UPDATE passage SET module = 'router' WHERE test_id = $1", [modularWriting]);
    await attemptOn(modularWriting, 1, (await questionsByPassage(modularWriting))[0]);
    const plain = await addSet("plain", "reading", [[4]]);
    await attemptOn(plain, 1, (await questionsByPassage(plain))[0].slice(0, 2));
    const unrouted = await addSet("adaptive without responses", "listening", [[2], [1]]);
    await db.execute("UPDATE passage SET module = 'router' WHERE test_id = $1", [unrouted]);
    await attempt(unrouted, 1, 3);

    const listed = new Map((await listSets()).map((s) => [s.id, s]));
    expect(setRowMeta(listed.get(adaptive)!)).toBe("6문항 · 2회 · 최근 4/5 (Band 3.0)");
    expect([modularWriting, plain, unrouted].map((id) => listed.get(id)!.lastScoreOutOf)).toEqual([3, 4, 3]);

    const exam = await insert("INSERT INTO exam (title) VALUES ('adaptive exam')", []);
    await insert("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, $2, 0, 'reading')", [exam, adaptive]);
    expect((await getExam(exam)).tests[0].lastScoreOutOf).toBe(5);
  });
});
