// Fitting a saved draft to the set as it is now: answers, flags and highlights
// of questions or passages that changed are dropped, positions are clamped.
import type { PracticeDraft } from "./drafts";
import type { StoredSet } from "./sets";
import { clampInt } from "../model/answers";
import { htmlTextContent } from "../model/htmlContent";

/** Entries whose key reads as one of `ids` and whose value is a text, keyed by that number. */
function answersFor(answers: unknown, ids: Set<number>): Record<string, string> {
  const kept: Record<string, string> = {};
  if (typeof answers !== "object" || answers === null) return kept;
  for (const [key, value] of Object.entries(answers)) {
    const id = Number(key);
    if (ids.has(id) && typeof value === "string") kept[String(id)] = value;
  }
  return kept;
}

function questionIds(set: StoredSet): Set<number> {
  const ids = new Set<number>();
  for (const passage of set.passages)
    for (const group of passage.groups) for (const question of group.questions) ids.add(question.id);
  return ids;
}

// A highlight is kept only while the passage's text is what it was highlighted on.
function keptHighlights(set: StoredSet, marked: unknown): Record<string, string> {
  const kept: Record<string, string> = {};
  if (typeof marked !== "object" || marked === null) return kept;
  const saved = marked as Record<string, unknown>;
  for (const passage of set.passages) {
    const html = saved[String(passage.id)];
    if (typeof html !== "string" || html === "") continue;
    if (htmlTextContent(html) === htmlTextContent(passage.bodyHtml)) kept[String(passage.id)] = html;
  }
  return kept;
}

function wholeSeconds(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.max(0, Math.trunc(value)) : 0;
}

/** A question set's draft fitted to the set as it is now. */
export function restoreTestDraft(set: StoredSet, draft: PracticeDraft): PracticeDraft {
  const ids = questionIds(set);
  const fitted: PracticeDraft = {
    answers: answersFor(draft.answers, ids),
    flagged: Array.isArray(draft.flagged) ? draft.flagged.filter((id) => ids.has(id)) : [],
    marked: keptHighlights(set, draft.marked),
    passageIdx: clampInt(draft.passageIdx, 0, Math.max(0, set.passages.length - 1)),
    elapsedSec: wholeSeconds(draft.elapsedSec),
  };
  const stage = draft.stage;
  if (stage && set.passages.some((passage) => passage.module === stage.path)) fitted.stage = stage;
  return fitted;
}

/** A task set's unsent texts, kept for the passages the set still has. */
export function restoreTaskDraft(set: StoredSet, draft: Pick<PracticeDraft, "answers">): Record<string, string> {
  return answersFor(draft.answers, new Set(set.passages.map((passage) => passage.id)));
}
