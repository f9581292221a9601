// The set writer's records in the study database: the generation record of
// every set it wrote, the one checkpoint of a stopped generation, audio names
// added to saved sets, and the reference text drawn from the learner's own
// material. The records' JSON shapes belong to the set writer; this layer
// stores and parses them without looking inside.
import { htmlToPlainText } from "../model/plainText";
import { getDatabase, type BatchStatement } from "./db";
import { loadSet, type StoredSet } from "./sets";

export interface SetGeneration<Options = Record<string, unknown>> {
  topic: string;
  band: number;
  provider: string;
  model: string;
  options: Options;
}

export interface GenerationCheckpoint<Request = unknown, Progress = { parts: unknown[] }> {
  request: Request;
  progress: Progress;
  updatedAt: string;
}

/** The set's stored JSON text, or null. */
export async function getSetSource(testId: number): Promise<string | null> {
  const db = await getDatabase();
  const rows = await db.select<{ json: string }>("SELECT json FROM test_source WHERE test_id = $1", [testId]);
  return rows[0]?.json ?? null;
}

export async function saveSetGeneration(testId: number, generation: SetGeneration<unknown>): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    "INSERT OR REPLACE INTO test_gen (test_id, topic, band, provider, model, options_json) VALUES ($1, $2, $3, $4, $5, $6)",
    [testId, generation.topic, generation.band, generation.provider, generation.model, JSON.stringify(generation.options)],
  );
}

/** The set's generation record, or null; an unreadable options text fails with the parser's message. */
export async function getSetGeneration<Options = Record<string, unknown>>(testId: number): Promise<SetGeneration<Options> | null> {
  const db = await getDatabase();
  const rows = await db.select<{ topic: string; band: number; provider: string; model: string; options_json: string }>(
    "SELECT topic, band, provider, model, options_json FROM test_gen WHERE test_id = $1",
    [testId],
  );
  const row = rows[0];
  if (!row) return null;
  return { topic: row.topic, band: row.band, provider: row.provider, model: row.model, options: JSON.parse(row.options_json) as Options };
}

/** Rewrites the options of the set's generation record; a set without one is left alone. */
export async function updateGenerationOptions<Options = Record<string, unknown>>(
  testId: number,
  update: (old: Options) => Options,
): Promise<void> {
  const generation = await getSetGeneration<Options>(testId);
  if (!generation) return;
  const db = await getDatabase();
  await db.execute("UPDATE test_gen SET options_json = $1 WHERE test_id = $2", [JSON.stringify(update(generation.options)), testId]);
}

/**
 * Sets a passage's archived audio in the stored rows and in the set's JSON,
 * both in one batch. The content hash stays that of the JSON as first saved.
 */
export async function setPassageAudio(testId: number, ord: number, name: string): Promise<void> {
  const source = await getSetSource(testId);
  const statements: BatchStatement[] = [
    { query: "UPDATE passage SET audio = $1 WHERE test_id = $2 AND ord = $3", values: [name, testId, ord] },
  ];
  if (source !== null) {
    statements.push({ query: "UPDATE test_source SET json = $1 WHERE test_id = $2", values: [withPassageAudio(source, ord, name), testId] });
  }
  const db = await getDatabase();
  await db.executeBatch(statements);
}

/** The set's JSON text with the audio of the passage at `ord` set, when it has one there. */
function withPassageAudio(source: string, ord: number, name: string): string {
  const set: unknown = JSON.parse(source);
  const passages = set !== null && typeof set === "object" ? (set as { passages?: unknown }).passages : undefined;
  const passage = Array.isArray(passages) && Number.isInteger(ord) && ord >= 0 ? passages[ord] : undefined;
  if (passage !== null && typeof passage === "object" && !Array.isArray(passage)) (passage as { audio?: string }).audio = name;
  return JSON.stringify(set);
}

export async function saveGenerationCheckpoint(request: unknown, progress: { parts: unknown[] }): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    `INSERT INTO gen_progress (id, request_json, progress_json, updated_at) VALUES (1, $1, $2, datetime('now'))
     ON CONFLICT(id) DO UPDATE SET request_json = excluded.request_json, progress_json = excluded.progress_json,
     updated_at = excluded.updated_at`,
    [JSON.stringify(request), JSON.stringify(progress)],
  );
}

/** The checkpoint, or null when there is none or it cannot be read (the writer then starts afresh). */
export async function loadGenerationCheckpoint<Request = unknown, Progress = { parts: unknown[] }>(): Promise<GenerationCheckpoint<
  Request,
  Progress
> | null> {
  const db = await getDatabase();
  const rows = await db.select<{ request_json: string; progress_json: string; updated_at: string }>(
    "SELECT request_json, progress_json, updated_at FROM gen_progress WHERE id = 1",
  );
  const row = rows[0];
  if (!row) return null;
  try {
    return {
      request: JSON.parse(row.request_json) as Request,
      progress: JSON.parse(row.progress_json) as Progress,
      updatedAt: row.updated_at,
    };
  } catch {
    return null;
  }
}

export async function clearGenerationCheckpoint(): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM gen_progress WHERE id = 1");
}

// ---- reference text -----------------------------------------------------------

/** The first n characters (code points) of a text. */
function firstChars(text: string, n: number): string {
  const chars = Array.from(text);
  return chars.length <= n ? text : chars.slice(0, n).join("");
}

function charCount(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

function questionLine(q: StoredSet["passages"][number]["groups"][number]["questions"][number]): string {
  const options = q.options.length > 0 ? ` [${q.options.map((o) => `${o.key}. ${o.text}`).join(" / ")}]` : "";
  return `${q.number}. ${q.prompt ?? ""}${options} → ${q.answer.join(" | ")}`;
}

/** The text block of one of the learner's own sets. */
function setBlock(set: StoredSet): string {
  const lines = [`## ${set.kind.toUpperCase()} · ${set.title}`];
  for (const passage of set.passages) {
    if (passage.title) lines.push(`### ${passage.title}`);
    lines.push(htmlToPlainText(passage.bodyHtml));
    for (const group of passage.groups) {
      if (group.instructions) lines.push(`(${group.type}) ${group.instructions}`);
      lines.push(...group.questions.map(questionLine));
    }
    if (passage.sampleHtml) lines.push(`Model answer: ${htmlToPlainText(passage.sampleHtml)}`);
  }
  return lines.join("\n");
}

/**
 * The learner's reference material for the writer: enabled documents first,
 * then the learner's own sets, up to `limit` characters (counted over the
 * pieces, not the blank lines between them).
 */
export async function collectReferenceText(limit = 40_000): Promise<string> {
  const db = await getDatabase();
  const docs = await db.select<{ name: string; body: string }>("SELECT name, body FROM reference_doc WHERE enabled = 1 ORDER BY id");
  const sets = await db.select<{ id: number }>(
    // A set without a source reads as the learner's own, as everywhere else in the page.
    "SELECT t.id FROM test t LEFT JOIN source s ON s.id = t.source_id WHERE COALESCE(s.adapter, 'mine') = 'mine' ORDER BY t.kind, t.id",
  );
  const pieces: string[] = [];
  let used = 0;
  for (const doc of docs) {
    const piece = firstChars(`## Document · ${doc.name}\n${doc.body}`, Math.max(0, limit - used));
    if (piece === "") break;
    pieces.push(piece);
    used += charCount(piece);
  }
  for (const { id } of sets) {
    const block = setBlock(await loadSet(id));
    const length = charCount(block);
    if (used + length > limit) {
      if (pieces.length === 0) pieces.push(firstChars(block, limit));
      break;
    }
    pieces.push(block);
    used += length;
  }
  return pieces.join("\n\n");
}

/** Those of the given sets that the set writer wrote (they have a generation record). */
export async function writtenSetIds(testIds: readonly number[]): Promise<number[]> {
  if (testIds.length === 0) return [];
  const db = await getDatabase();
  const marks = testIds.map((_, i) => `$${i + 1}`).join(", ");
  const rows = await db.select<{ test_id: number }>(`SELECT test_id FROM test_gen WHERE test_id IN (${marks}) ORDER BY test_id`, [...testIds]);
  return rows.map((r) => r.test_id);
}
