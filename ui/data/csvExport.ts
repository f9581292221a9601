// The records page's CSV exports: every answered question and every Writing or
// Speaking entry, written through the core's `write_text` (which adds the
// UTF-8 byte-order mark) at a path the learner picks in the save dialog.
import { invoke } from "./bridge";
import { getDatabase } from "./db";
import { labelOf, originLabels, questionTypeLabels } from "./labels";

/** Whether a spreadsheet would run the text as a formula: it starts with "=", "+", "-", "@", a tab or CR. */
function startsFormula(text: string): boolean {
  switch (text.charCodeAt(0)) {
    case 0x3d: case 0x2b: case 0x2d: case 0x40: case 0x09: case 0x0d:
      return true;
    default:
      return false;
  }
}

const needsQuotes = /[",\r\n]/;

/**
 * One CSV cell: null is empty, numbers as the page prints them (4, 4.5), text
 * unchanged unless it needs quoting. A text that a spreadsheet would read as a
 * formula gets a leading "'" first, so a shared set's title cannot run there.
 */
export function csvCell(value: unknown): string {
  if (typeof value === "string") {
    const text = startsFormula(value) ? `'${value}` : value;
    return needsQuotes.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
  }
  return value === null || value === undefined ? "" : String(value);
}

/**
 * Rows of cells as CSV: "," between cells, CR LF after every row. Built by
 * appending to one string, which the script engine keeps as a rope until it
 * is read: several times faster than joining arrays of cells and lines.
 */
export function csvText(rows: readonly (readonly unknown[])[]): string {
  let out = "";
  for (const row of rows) {
    let line = row.length > 0 ? csvCell(row[0]) : "";
    for (let i = 1; i < row.length; i++) line += "," + csvCell(row[i]);
    out += line + "\r\n";
  }
  return out;
}

function plainText(value: unknown): string {
  if (value === null || value === undefined) return "";
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

/** A stored answer as text: a list joined with " | ", a text that is not JSON unchanged. */
export function answerText(answerJson: string | null): string {
  if (answerJson === null) return "";
  let answer: unknown;
  try {
    answer = JSON.parse(answerJson);
  } catch {
    return answerJson;
  }
  return Array.isArray(answer) ? answer.map(plainText).join(" | ") : plainText(answer);
}

/** Today's UTC date, YYYY-MM-DD. */
export function todayIso(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export const responsesHeader = [
  "풀이 번호", "날짜", "세트", "영역", "출처", "점수", "Band", "풀이 시간(초)",
  "문항", "유형", "문제", "내 답", "정답", "정오", "문항 시간(초)", "신고",
] as const;

export const entriesHeader = [
  "기록 번호", "날짜", "세트", "영역", "과제", "단어 수", "시간(초)", "AI 평가 Band", "평가 모델",
] as const;

interface ResponseRow {
  attemptId: number;
  startedAt: string;
  title: string;
  kind: string;
  adapter: string | null;
  score: number | null;
  band: number | null;
  duration: number | null;
  number: number;
  type: string;
  prompt: string | null;
  userAnswer: string | null;
  answerJson: string | null;
  isCorrect: number | null;
  timeSpent: number | null;
  flagged: number;
}

/** The responses export's query: one row per response, by attempt, question number and response id. */
export const responsesQuery = `
  SELECT a.id AS attemptId, a.started_at AS startedAt, t.title AS title, t.kind AS kind, s.adapter AS adapter,
         a.score AS score, a.band AS band, a.duration_sec AS duration, q.number AS number, g.type AS type,
         q.prompt AS prompt, r.user_answer AS userAnswer, q.answer_json AS answerJson, r.is_correct AS isCorrect,
         r.time_spent AS timeSpent,
         EXISTS (SELECT 1 FROM question_flag f WHERE f.question_id = q.id) AS flagged
  FROM response r
  JOIN attempt a ON a.id = r.attempt_id
  JOIN test t ON t.id = a.test_id
  JOIN question q ON q.id = r.question_id
  JOIN question_group g ON g.id = q.group_id
  LEFT JOIN source s ON s.id = t.source_id
  ORDER BY a.id, q.number, r.id`;

function correctMark(isCorrect: number | null): string {
  if (isCorrect === 1) return "O";
  if (isCorrect === 0) return "X";
  return "";
}

/** The responses export's rows, the header first. */
export async function responsesExportRows(): Promise<unknown[][]> {
  const db = await getDatabase();
  const rows = await db.select<ResponseRow>(responsesQuery);
  const out: unknown[][] = [[...responsesHeader]];
  for (const r of rows) {
    out.push([
      r.attemptId, r.startedAt, r.title, r.kind,
      r.adapter === null ? "" : (originLabels as Record<string, string>)[r.adapter] ?? "",
      r.score, r.band, r.duration, r.number, labelOf(questionTypeLabels, r.type), r.prompt, r.userAnswer,
      answerText(r.answerJson), correctMark(r.isCorrect), r.timeSpent, r.flagged ? "신고" : "",
    ]);
  }
  return out;
}

interface EntryRow {
  id: number;
  createdAt: string;
  title: string;
  kind: string;
  task: string | null;
  wordCount: number;
  duration: number | null;
  band: number | null;
  model: string | null;
}

export const entriesQuery = `
  SELECT e.id AS id, e.created_at AS createdAt, t.title AS title, t.kind AS kind, p.title AS task,
         e.word_count AS wordCount, e.duration_sec AS duration, f.band AS band, f.model AS model
  FROM practice_entry e
  JOIN passage p ON p.id = e.passage_id
  JOIN test t ON t.id = p.test_id
  LEFT JOIN ai_feedback f ON f.entry_id = e.id
  ORDER BY e.id`;

/** The entries export's rows, the header first. */
export async function entriesExportRows(): Promise<unknown[][]> {
  const db = await getDatabase();
  const rows = await db.select<EntryRow>(entriesQuery);
  const out: unknown[][] = [[...entriesHeader]];
  for (const e of rows) {
    out.push([e.id, e.createdAt, e.title, e.kind, e.task, e.wordCount, e.duration, e.band, e.model]);
  }
  return out;
}

/**
 * Asks for a path in the save dialog (default name `name` + ".csv") and writes
 * the text there; null when the learner cancels. The core refuses a path that
 * is not absolute or does not end in ".csv", and nothing is written then.
 */
export async function saveCsv(name: string, text: string): Promise<string | null> {
  const dest = await invoke<string | null>("dialog|save", {
    defaultPath: `${name}.csv`,
    filters: [{ name: "CSV", extensions: ["csv"] }],
  });
  if (dest === null || dest === undefined) return null;
  await writeTextFile(dest, text);
  return dest;
}

/**
 * `write_text` with the path and the text as one raw body: the path, a NUL
 * byte, then the text, all UTF-8, so a large export is neither escaped into
 * JSON nor parsed again. A path holding a NUL of its own goes as JSON
 * arguments, which the core refuses as it refuses any such path.
 */
export async function writeTextFile(dest: string, text: string): Promise<void> {
  if (dest.includes("\0")) {
    await invoke("write_text", { dest, text });
    return;
  }
  await invoke("write_text", new TextEncoder().encode(`${dest}\0${text}`));
}

export async function exportResponsesCsv(): Promise<string | null> {
  return saveCsv(`quarrow-responses-${todayIso()}`, csvText(await responsesExportRows()));
}

export async function exportEntriesCsv(): Promise<string | null> {
  return saveCsv(`quarrow-entries-${todayIso()}`, csvText(await entriesExportRows()));
}
