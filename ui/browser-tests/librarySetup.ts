// Sets, attempts, drafts and exams written straight into a fresh core's study
// database, before the page loads.
import type { Headless } from "../test-support/headless";

export interface SqlRunner {
  run(query: string, values?: unknown[]): Promise<number>;
  select<T>(query: string, values?: unknown[]): Promise<T[]>;
}

export async function sqlOn(core: Headless): Promise<SqlRunner> {
  const db = (await core.invoke("sql|load", { db: "sqlite:vrno.db" })) as string;
  return {
    async run(query, values = []) {
      const [, lastId] = (await core.invoke("sql|execute", { db, query, values })) as [number, number | null];
      return lastId ?? 0;
    },
    select: async <T,>(query: string, values: unknown[] = []) => (await core.invoke("sql|select", { db, query, values })) as T[],
  };
}

export interface SetSpec {
  title: string;
  kind: "reading" | "listening" | "writing" | "speaking";
  /** Source adapter, or null for a set without a source. */
  origin: "sample" | "ai" | "mine" | "shared" | null;
  questions: number;
  passages?: number;
  gen?: { topic: string; band: number; provider: string; model: string };
  attempt?: { score: number; band: number };
  draftAnswers?: Record<string, string>;
  entries?: number;
  module?: "router" | "lower" | "upper";
}

/** Writes one set (multiple-choice questions spread over its passages) and returns its id. */
export async function insertSet(sql: SqlRunner, spec: SetSpec): Promise<number> {
  const id = await sql.run(
    `INSERT INTO test (title, kind, content_hash, source_id)
     VALUES ($1, $2, $3, (SELECT id FROM source WHERE adapter = $4))`,
    [spec.title, spec.kind, `hash-${spec.title}`, spec.origin],
  );
  const passages = spec.passages ?? 1;
  let number = 1;
  for (let p = 0; p < passages; p++) {
    const passageId = await sql.run(
      "INSERT INTO passage (test_id, ord, title, body_html, module) VALUES ($1, $2, $3, $4, $5)",
      [id, p, `${spec.title} part ${p + 1}`, `<p>Text of ${spec.title}.</p>`, spec.module ?? null],
    );
    const share = Math.floor(spec.questions / passages) + (p < spec.questions % passages ? 1 : 0);
    if (share === 0) {
      for (let e = 0; e < (p === 0 ? (spec.entries ?? 0) : 0); e++) {
        await sql.run("INSERT INTO practice_entry (passage_id, body, word_count) VALUES ($1, 'An answer.', 2)", [passageId]);
      }
      continue;
    }
    const groupId = await sql.run("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, 'mcq')", [passageId]);
    for (let q = 0; q < share; q++, number++) {
      await sql.run(
        "INSERT INTO question (group_id, number, prompt, options_json, answer_json) VALUES ($1, $2, $3, $4, $5)",
        [groupId, number, `Question ${number} of ${spec.title}?`, JSON.stringify(["A", "B", "C", "D"].map((k) => ({ key: k, text: `Choice ${k}` }))), '["A"]'],
      );
    }
  }
  if (spec.gen) {
    await sql.run(
      "INSERT INTO test_gen (test_id, topic, band, provider, model, options_json) VALUES ($1, $2, $3, $4, $5, '{}')",
      [id, spec.gen.topic, spec.gen.band, spec.gen.provider, spec.gen.model],
    );
  }
  if (spec.attempt) {
    await sql.run("INSERT INTO attempt (test_id, duration_sec, score, band) VALUES ($1, 300, $2, $3)", [id, spec.attempt.score, spec.attempt.band]);
  }
  if (spec.draftAnswers) {
    await sql.run("INSERT INTO practice_draft (test_id, answers_json) VALUES ($1, $2)", [id, JSON.stringify(spec.draftAnswers)]);
  }
  return id;
}

export async function insertExam(sql: SqlRunner, title: string, band: number | null, members: { id: number; kind: string }[]): Promise<number> {
  const examId = await sql.run("INSERT INTO exam (title, band) VALUES ($1, $2)", [title, band]);
  for (const [ord, m] of members.entries()) {
    await sql.run("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, $2, $3, $4)", [examId, m.id, ord, m.kind]);
  }
  return examId;
}
