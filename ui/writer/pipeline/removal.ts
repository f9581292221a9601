// Removing units from a module draft by the ids of the draft as it was: every
// place is marked first and swept afterwards, so earlier removals never shift
// the places of later ones. A removal tells where every unit went.
import type { SetSection } from "../../model/set";
import type { SectionDraft } from "../draftMeasures";
import type { DraftQuestion, ListeningItem, ReadingDraft, WritingDraft } from "../drafts";
import { renumberingAfterRemoval, type Renumbering } from "./numbering";
import { draftUnitIds, locateUnit, unitSlot, type UnitLocation } from "./units";

const removed = Symbol("removed");

/** The located ids, each with its place in the draft as it is now. */
export function locateAll(section: SetSection, draft: SectionDraft, ids: readonly string[]): { id: string; location: UnitLocation }[] {
  return ids.flatMap((id) => {
    const location = locateUnit(section, draft, id);
    return location ? [{ id, location }] : [];
  });
}

/** Marks a unit's place for the next sweep. */
function markRemoved(draft: SectionDraft, location: UnitLocation): void {
  const slot = unitSlot(draft, location);
  if (slot) slot.list[slot.index] = removed;
}

function kept<T>(list: T[]): T[] {
  return list.filter((entry) => (entry as unknown) !== removed);
}

function sweepQuestions<T extends { questions: DraftQuestion[] }>(texts: T[]): T[] {
  return kept(texts).map((text) => ({ ...text, questions: kept(text.questions) }));
}

/** Takes the marked places out; listening items left without questions go too. */
function sweepRemoved(section: SetSection, draft: SectionDraft): void {
  if (section === "reading") {
    const r = draft as ReadingDraft;
    r.completeWords = kept(r.completeWords);
    r.daily = sweepQuestions(r.daily);
    r.academic = sweepQuestions(r.academic);
  } else if (section === "listening") {
    const items = sweepQuestions(draft as ListeningItem[]).filter((item) => item.questions.length > 0);
    (draft as ListeningItem[]).splice(0, (draft as ListeningItem[]).length, ...items);
  } else if (section === "writing") {
    const w = draft as WritingDraft;
    w.build = kept(w.build);
  }
}

/** Removes the units the ids name; the draft is changed in place. */
export function removeUnits(section: SetSection, draft: SectionDraft, ids: readonly string[]): Renumbering {
  const before = draftUnitIds(section, draft);
  const located = locateAll(section, draft, ids);
  for (const { location } of located) markRemoved(draft, location);
  sweepRemoved(section, draft);
  return renumberingAfterRemoval(before, new Set(located.map(({ id }) => id)), section === "listening");
}
