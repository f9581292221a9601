// Where the units of a module draft go when some of them are removed: the
// pipeline names what it found by the ids of the draft it looked at, while a
// saved set numbers only what is left. A renumbering links the two, so each
// id can be told as the set names it, and each removed unit keeps its own.
import type { GenerationCounts } from "./types";
import { hostOf } from "./units";

/** Each unit id of a draft before a change → its id after it, or null when the unit went. */
export type Renumbering = ReadonlyMap<string, string | null>;

/**
 * The ids after the removed units are swept out: each letter counts its kept
 * entries again, and a kept text's kept questions are counted under its new
 * id. With `dropEmptyHosts` a text left without questions goes too (listening
 * items do). Ids with no number (EMAIL, REPEAT) stay as they are.
 */
export function renumberingAfterRemoval(before: readonly string[], removed: ReadonlySet<string>, dropEmptyHosts: boolean): Renumbering {
  const result = new Map<string, string | null>();
  const counted = new Map<string, number>();
  for (const id of before) {
    if (hostOf(id) !== null) continue;
    const letter = /^([A-Z])\d+$/.exec(id)?.[1];
    if (!letter) {
      result.set(id, id);
      continue;
    }
    const questions = before.filter((q) => hostOf(q) === id);
    const stays = !removed.has(id) && !(dropEmptyHosts && questions.every((q) => removed.has(q)));
    const number = stays ? (counted.get(letter) ?? 0) + 1 : 0;
    if (stays) counted.set(letter, number);
    const after = stays ? `${letter}${number}` : null;
    result.set(id, after);
    let kept = 0;
    for (const question of questions) result.set(question, after !== null && !removed.has(question) ? `${after}.${++kept}` : null);
  }
  return result;
}

/** One change after another: the first one's ids taken through both. */
export function chainRenumbering(first: Renumbering, then: Renumbering): Renumbering {
  return new Map([...first].map(([id, now]) => [id, now === null ? null : laterId(then, now)]));
}

/**
 * The id a unit has after the change, null when it went. An id the change did
 * not know stays, or follows its text when it is a question (one a refill added).
 */
export function laterId(renumbering: Renumbering, id: string): string | null {
  const found = renumbering.get(id);
  if (found !== undefined) return found;
  const host = hostOf(id);
  if (host === null) return id;
  const hostAfter = laterId(renumbering, host);
  return hostAfter === null ? null : `${hostAfter}${id.slice(host.length)}`;
}

/** The id a unit of the changed draft had before the change; a question the change did not know follows its text. */
export function earlierId(renumbering: Renumbering, id: string): string {
  for (const [before, after] of renumbering) if (after === id) return before;
  const host = hostOf(id);
  return host === null ? id : `${earlierId(renumbering, host)}${id.slice(host.length)}`;
}

/** A kept unit by its id after the change; a removed one keeps the id it had. */
export function nameAfter(renumbering: Renumbering, id: string): string {
  return laterId(renumbering, id) ?? id;
}

/** A unit id at the start of a note ("L6: …", "L6.2 교정 지적: …", "MODULE: …"). */
export const leadingUnit = /^(?:[A-Z]+\d+(?:\.\d+)*|MODULE|SECTION)(?=[: ])/;

/** A note with the unit it starts with named after the change. */
export function noteAfter(renumbering: Renumbering, note: string): string {
  return note.replace(leadingUnit, (id) => nameAfter(renumbering, id));
}

/**
 * Counts whose ids name the units as they are after the change: what was
 * flagged, refilled or kept with faults by its new id, a note by the unit it
 * starts with. Dropped units keep the ids they had.
 */
export function countsAfter(counts: GenerationCounts, renumbering: Renumbering): GenerationCounts {
  const name = (id: string) => nameAfter(renumbering, id);
  return {
    ...counts,
    flagged: counts.flagged.map(name),
    refilled: counts.refilled.map(name),
    unresolved: counts.unresolved.map(name),
    notes: counts.notes.map((note) => noteAfter(renumbering, note)),
  };
}
