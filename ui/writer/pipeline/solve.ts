// Solving a proofread module blind, refilling what was dropped, and applying
// both to the draft.
import type { SetSection } from "../../model/set";
import type { AiSettings } from "../../ai/settings";
import type { Asker } from "../asker";
import type { SectionDraft } from "../draftMeasures";
import type { DraftQuestion, ListeningItem, ReadingDraft, WritingDraft } from "../drafts";
import type { WritePromptOptions } from "../prompts";
import type { ProofResult } from "./proof";
import { refillDropped } from "./refill";
import { solveAndReview } from "./review";
import { emptyCounts, type GenerationCounts, type StageReport } from "./types";
import { hostOf, locateUnit, questionAt, setUnit, solverItems, unitSlot } from "./units";

export async function solveFixRefill(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  draft: SectionDraft,
  proof: Pick<ProofResult, "drop" | "faults">,
  stage: StageReport,
): Promise<GenerationCounts> {
  const items = solverItems(section, draft).filter((item) => !proof.drop.includes(item.id) && !proof.drop.includes(hostOf(item.id) ?? ""));
  const review = await solveAndReview(asker, settings, items, stage);
  const dropped = [...proof.drop, ...review.drop];
  const refills = await refillDropped(asker, settings, section, options, draft, dropped, proof.faults, stage);
  applyToDraft(section, draft, review.rekey, dropped, refills);
  return {
    ...emptyCounts(),
    total: items.length,
    agreed: review.agreed,
    flagged: review.flagged,
    rekeyed: review.rekey.size,
    refilled: dropped.filter((id) => refills.has(id)),
    dropped: dropped.filter((id) => !refills.has(id)),
  };
}

const removed = Symbol("removed");

/** Rekeys, refills and removals, all by the ids of the draft as it was; the draft is changed in place. */
function applyToDraft(section: SetSection, draft: SectionDraft, rekey: ReadonlyMap<string, string>, dropped: readonly string[], refills: ReadonlyMap<string, unknown>): void {
  for (const [id, letter] of rekey) {
    const location = locateUnit(section, draft, id);
    if (location?.kind === "mcq") questionAt(draft, location).answer = letter;
  }
  const locations = dropped.flatMap((id) => {
    const location = locateUnit(section, draft, id);
    return location ? [{ id, location }] : [];
  });
  for (const { id, location } of locations) {
    if (refills.has(id)) {
      setUnit(draft, location, refills.get(id));
      continue;
    }
    const slot = unitSlot(draft, location);
    if (slot) slot.list[slot.index] = removed;
  }
  sweepRemoved(section, draft);
}

function kept<T>(list: T[]): T[] {
  return list.filter((entry) => (entry as unknown) !== removed);
}

function sweepQuestions<T extends { questions: DraftQuestion[] }>(texts: T[]): T[] {
  return kept(texts).map((text) => ({ ...text, questions: kept(text.questions) }));
}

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
