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

/** Cells joined with ",". */
function csvCells(row: readonly unknown[]): string {
  return row.map(csvCell).join(",");
}

/** One row of cells as a CSV line: "," between cells, CR LF at its end. */
export function csvLine(row: readonly unknown[]): string {
  return csvCells(row) + "\r\n";
}

/** Rows of cells as CSV, joined once. */
export function csvText(rows: readonly (readonly unknown[])[]): string {
  return rows.map(csvLine).join("");
}

/**
 * The body of `write_text`, raw: the path, a NUL byte, then the text, all
 * UTF-8, so a large export is neither escaped into JSON nor parsed again.
 * Text is encoded as it is appended, so an export of many rows never exists
 * as one long string. A path holding a NUL of its own goes as JSON
 * arguments instead, which the core refuses as it refuses any such path.
 */
class TextWriteBody {
  private static readonly encoder = new TextEncoder();
  private readonly chunks: Uint8Array[] = [];
  private length = 0;
  private readonly rawPath: boolean;

  constructor(private readonly dest: string) {
    this.rawPath = !dest.includes("\0");
    if (this.rawPath) this.append(`${dest}\0`);
  }

  /** Encodes the text at once; a long string grown by concatenation is best not read whole later. */
  append(text: string): void {
    const chunk = TextWriteBody.encoder.encode(text);
    this.chunks.push(chunk);
    this.length += chunk.length;
  }

  /** The chunks as one piece of memory, the size of the body. */
  private joined(): Uint8Array {
    const body = new Uint8Array(this.length);
    let at = 0;
    for (const chunk of this.chunks) {
      body.set(chunk, at);
      at += chunk.length;
    }
    this.chunks.length = 0;
    return body;
  }

  async send(): Promise<void> {
    const body = this.joined();
    if (this.rawPath) {
      await invoke("write_text", body);
      return;
    }
    await invoke("write_text", { dest: this.dest, text: new TextDecoder().decode(body) });
  }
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

/** The columns of the responses query, in its order. */
const responseColumns = [
  "attemptId", "startedAt", "title", "kind", "adapter", "score", "band", "duration", "questionId", "number", "type",
  "prompt", "userAnswer", "answerJson", "isCorrect", "timeSpent", "flagged",
] as const;

type ResponseColumn = (typeof responseColumns)[number];
/** Where each column of the responses query stands in a table of its rows. */
type ResponsePlaces = Record<ResponseColumn, number>;
type ResponseRowValues = readonly unknown[];

/** The responses export's query: one row per response, by attempt, question number and response id. */
export const responsesQuery = `
  SELECT a.id AS attemptId, a.started_at AS startedAt, t.title AS title, t.kind AS kind, s.adapter AS adapter,
         a.score AS score, a.band AS band, a.duration_sec AS duration, q.id AS questionId, q.number AS number, g.type AS type,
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

function responseColumnPlaces(columns: readonly string[]): ResponsePlaces {
  const places = {} as ResponsePlaces;
  for (const column of responseColumns) {
    const place = columns.indexOf(column);
    if (place < 0) throw new Error(`the responses query gave no column ${column}`);
    places[column] = place;
  }
  return places;
}

/** A question's cells in the responses export, made once for all its rows. */
interface QuestionCells {
  /** Number, type and prompt, each followed by its comma. */
  head: string;
  /** The correct answer's cell. */
  answer: string;
  /** The flag's cell. */
  flag: string;
}

/**
 * Turns the responses query's rows into CSV lines, table by table. An
 * export repeats each attempt's cells for all its questions and each
 * question's cells for every attempt of its set, so those are made once.
 */
class ResponseLines {
  private attemptId: unknown;
  private attemptCells = "";
  private readonly questions = new Map<unknown, QuestionCells>();

  of(columns: readonly string[], rows: readonly ResponseRowValues[]): string {
    const at = responseColumnPlaces(columns);
    const parts: string[] = [];
    for (const r of rows) {
      if (r[at.attemptId] !== this.attemptId) {
        this.attemptId = r[at.attemptId];
        this.attemptCells = attemptCells(r, at);
      }
      let question = this.questions.get(r[at.questionId]);
      if (question === undefined) this.questions.set(r[at.questionId], (question = questionCells(r, at)));
      parts.push(
        this.attemptCells, question.head, csvCell(r[at.userAnswer]), ",", question.answer, ",",
        correctMark(r[at.isCorrect] as number | null), ",", csvCell(r[at.timeSpent]), ",", question.flag, "\r\n",
      );
    }
    return parts.join("");
  }
}

/** The attempt's cells, each followed by its comma. */
function attemptCells(r: ResponseRowValues, at: ResponsePlaces): string {
  const adapter = r[at.adapter] as string | null;
  const origin = adapter === null ? "" : (originLabels as Record<string, string>)[adapter] ?? "";
  return csvCells([r[at.attemptId], r[at.startedAt], r[at.title], r[at.kind], origin, r[at.score], r[at.band], r[at.duration]]) + ",";
}

function questionCells(r: ResponseRowValues, at: ResponsePlaces): QuestionCells {
  return {
    head: csvCells([r[at.number], labelOf(questionTypeLabels, r[at.type] as string), r[at.prompt]]) + ",",
    answer: csvCell(answerText(r[at.answerJson] as string | null)),
    flag: r[at.flagged] ? "신고" : "",
  };
}

/**
 * Writes the responses export at `dest`: each piece of rows becomes CSV
 * while the core is still reading the next, and the text is encoded as it
 * grows, so 100,000 responses never stand as row objects or as one string.
 */
export async function writeResponsesCsv(dest: string): Promise<void> {
  const db = await getDatabase();
  const lines = new ResponseLines();
  const body = new TextWriteBody(dest);
  body.append(csvLine(responsesHeader));
  await db.selectTables(responsesQuery, [], (columns, rows) => body.append(lines.of(columns, rows)));
  await body.send();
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

/** Asks for a path in the save dialog, default name `name` + ".csv"; null when the learner cancels. */
async function chooseCsvPath(name: string): Promise<string | null> {
  const dest = await invoke<string | null>("dialog|save", {
    defaultPath: `${name}.csv`,
    filters: [{ name: "CSV", extensions: ["csv"] }],
  });
  return dest ?? null;
}

/**
 * Asks for a path in the save dialog and writes the text there; null when
 * the learner cancels. The core refuses a path that is not absolute or does
 * not end in ".csv", and nothing is written then.
 */
export async function saveCsv(name: string, text: string): Promise<string | null> {
  const dest = await chooseCsvPath(name);
  if (dest === null) return null;
  await writeTextFile(dest, text);
  return dest;
}

/** `write_text`: the text at `dest`, after the byte-order mark the core adds. */
export async function writeTextFile(dest: string, text: string): Promise<void> {
  const body = new TextWriteBody(dest);
  body.append(text);
  await body.send();
}

/**
 * The responses export: the path is asked first, then the rows are read and
 * written there as they arrive, too many to be built as one text first.
 */
export async function exportResponsesCsv(): Promise<string | null> {
  const dest = await chooseCsvPath(`quarrow-responses-${todayIso()}`);
  if (dest === null) return null;
  await writeResponsesCsv(dest);
  return dest;
}

export async function exportEntriesCsv(): Promise<string | null> {
  return saveCsv(`quarrow-entries-${todayIso()}`, csvText(await entriesExportRows()));
}
