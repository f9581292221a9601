// Unfinished attempts (drafts): one row per set in practice_draft.
import { isPlainObject } from "../model/set";
import { DraftReadError, getDatabase } from "./db";

/** The second-stage module chosen after the first stage of a two-stage set. */
export interface AdaptiveStage {
  path: "lower" | "upper";
  routerSec: number;
}

export interface PracticeDraft {
  /** Question id to answer text; for a task set without questions, passage id to the unsent text. */
  answers: Record<string, string>;
  stage?: AdaptiveStage;
  /** Question ids flagged for later. */
  flagged: number[];
  /** Passage id to the passage HTML with the learner's highlights. */
  marked: Record<string, string> | null;
  passageIdx: number;
  elapsedSec: number;
  /** Database time of the last save; only in what loadDraft returns. */
  updatedAt?: string;
}

/** The key under which answers_json carries the stage; ids start at 1, so it never clashes. */
const stageKey = "0";

/** answers_json: the answers plus, with a stage, its own compact JSON text under "0" (integer keys serialise in ascending order, so it comes first). */
export function draftAnswersJson(draft: Pick<PracticeDraft, "answers" | "stage">): string {
  const answers: Record<string, unknown> = { ...draft.answers };
  delete answers[stageKey];
  if (draft.stage) {
    answers[stageKey] = JSON.stringify({ path: draft.stage.path, routerSec: draft.stage.routerSec });
  }
  return JSON.stringify(answers);
}

/** Writes the draft of a set, replacing the one before. */
export async function saveDraft(setId: number, draft: PracticeDraft): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    `INSERT INTO practice_draft (test_id, answers_json, flagged_json, marked_json, passage_idx, elapsed_sec, updated_at)
     VALUES ($1, $2, $3, $4, $5, $6, datetime('now'))
     ON CONFLICT(test_id) DO UPDATE SET answers_json = excluded.answers_json, flagged_json = excluded.flagged_json,
       marked_json = excluded.marked_json, passage_idx = excluded.passage_idx, elapsed_sec = excluded.elapsed_sec,
       updated_at = excluded.updated_at`,
    [
      setId,
      draftAnswersJson(draft),
      JSON.stringify(draft.flagged),
      draft.marked === null ? null : JSON.stringify(draft.marked),
      draft.passageIdx,
      draft.elapsedSec,
    ],
  );
}

interface DraftRow {
  answers_json: string;
  flagged_json: string;
  marked_json: string | null;
  passage_idx: number;
  elapsed_sec: number;
  updated_at: string;
}

/** The draft of a set, or null; a row that cannot be read raises DraftReadError. */
export async function loadDraft(setId: number): Promise<PracticeDraft | null> {
  const db = await getDatabase();
  const rows = await db.select<DraftRow>(
    "SELECT answers_json, flagged_json, marked_json, passage_idx, elapsed_sec, updated_at FROM practice_draft WHERE test_id = $1",
    [setId],
  );
  const row = rows[0];
  if (!row) return null;
  try {
    return readDraftRow(row);
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    throw new DraftReadError(`임시저장한 풀이를 읽지 못했습니다 (${message})`);
  }
}

function isObjectOrArray(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function readDraftRow(row: DraftRow): PracticeDraft {
  const answers: unknown = JSON.parse(row.answers_json);
  const flagged: unknown = JSON.parse(row.flagged_json);
  const marked: unknown = row.marked_json === null ? null : JSON.parse(row.marked_json);
  if (!isObjectOrArray(answers) || !Array.isArray(flagged) || (marked !== null && !isObjectOrArray(marked))) {
    throw new Error("형식이 맞지 않습니다");
  }
  const copy: Record<string, unknown> = { ...answers };
  const stageText = copy[stageKey];
  delete copy[stageKey];
  const stage: unknown = typeof stageText === "string" ? JSON.parse(stageText) : undefined;
  return {
    answers: copy as Record<string, string>,
    // A stage text that parses to something other than an object carries no stage.
    ...(isPlainObject(stage) ? { stage: stage as unknown as AdaptiveStage } : {}),
    flagged: flagged.filter((id): id is number => typeof id === "number"),
    marked: marked as Record<string, string> | null,
    passageIdx: row.passage_idx,
    elapsedSec: row.elapsed_sec,
    updatedAt: row.updated_at,
  };
}

/** Removes the draft of a set. */
export async function deleteDraft(setId: number): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM practice_draft WHERE test_id = $1", [setId]);
}
