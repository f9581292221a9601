// listWrongAnswers over 200,000 responses to 20,000 questions with 2,000 notes,
// against the bare grouped pass over `response` through the same bridge.
import { getDatabase } from "../data/db";
import { listWrongAnswers } from "../data/notes";
import { median, timed } from "./measure";

const questions = 20_000;
const responses = 200_000;
const perAttempt = 20;

async function fill(): Promise<void> {
  const db = await getDatabase();
  const run = (query: string) => db.execute(query);
  await run("INSERT INTO test (title, kind, content_hash) VALUES ('Bench set', 'reading', 'bench-wrong-answers')");
  await run(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
     INSERT INTO passage (test_id, ord, title, body_html) SELECT (SELECT id FROM test WHERE content_hash = 'bench-wrong-answers'), i, 'P' || i, '<p>Text.</p>' FROM n`,
  );
  await run("INSERT INTO question_group (passage_id, ord, type) SELECT id, 0, 'mcq' FROM passage");
  await run(
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${questions - 1})
     INSERT INTO question (group_id, number, prompt, options_json, answer_json)
     SELECT (SELECT min(id) FROM question_group) + i / 200, i % 200 + 1, 'Question ' || i, '[]', '["A"]' FROM n`,
  );
  await run(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${responses / perAttempt})
     INSERT INTO attempt (test_id, duration_sec, score) SELECT (SELECT id FROM test WHERE content_hash = 'bench-wrong-answers'), 600, 10 FROM n`,
  );
  // Each attempt answers 20 questions; about a third of the answers are wrong.
  await run(
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${responses - 1})
     INSERT INTO response (attempt_id, question_id, user_answer, is_correct)
     SELECT (SELECT min(id) FROM attempt) + i / ${perAttempt}, (SELECT min(id) FROM question) + (i * 7919) % ${questions},
            CASE WHEN (i * 31) % 3 = 0 THEN 'B' ELSE 'A' END, CASE WHEN (i * 31) % 3 = 0 THEN 0 ELSE 1 END FROM n`,
  );
  await run(
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
     INSERT INTO note (question_id, memo, review_due, interval_days)
     SELECT (SELECT min(id) FROM question) + i * 10, 'memo ' || i,
            CASE WHEN i % 2 = 0 THEN datetime('now', '-1 days') ELSE datetime('now', '+3 days') END, 3 FROM n`,
  );
  await run("INSERT INTO question_flag (question_id) SELECT id FROM question WHERE id % 97 = 0");
}

/** Medians of the tasks measured in turn, round by round, so a busy machine weighs on each alike. */
async function interleaved(rounds: number, tasks: (() => Promise<unknown>)[]): Promise<number[]> {
  const times = tasks.map(() => [] as number[]);
  for (let round = 0; round < rounds; round++) {
    for (const [i, task] of tasks.entries()) times[i].push(await timed(task));
  }
  return times.map((list) => median(list));
}

export async function run(): Promise<Record<string, number>> {
  await fill();
  const db = await getDatabase();
  const bare = () => db.select("SELECT question_id, max(id), sum(is_correct = 0) FROM response GROUP BY question_id");
  const due = await listWrongAnswers();
  const all = await listWrongAnswers(true);
  const [floor, dueMs, allMs] = await interleaved(10, [bare, () => listWrongAnswers(), () => listWrongAnswers(true)]);
  return {
    rows_due: due.length,
    rows_all: all.length,
    bare_group_by_ms: floor,
    list_due_ms: dueMs,
    list_all_ms: allMs,
    due_over_bare: dueMs / floor,
    all_over_bare: allMs / floor,
  };
}
