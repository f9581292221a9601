// Solving a proofread module blind, refilling what was dropped, applying both
// to the draft, and dropping what the set validator would still refuse.
import type { SetSection } from "../../model/set";
import type { AiSettings } from "../../ai/settings";
import type { Asker } from "../asker";
import type { SectionDraft } from "../draftMeasures";
import type { WritePromptOptions } from "../prompts";
import type { ProofResult } from "./proof";
import { refillDropped } from "./refill";
import { solveAndReview } from "./review";
import { emptyCounts, type GenerationCounts, type StageReport } from "./types";
import { refusedUnits, withRefused } from "./refused";
import { locateAll, markRemoved, sweepRemoved } from "./removal";
import { hostOf, locateUnit, questionAt, setUnit, solverItems } from "./units";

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
  const counts: GenerationCounts = {
    ...emptyCounts(),
    total: items.length,
    agreed: review.agreed,
    flagged: review.flagged,
    rekeyed: review.rekey.size,
    refilled: dropped.filter((id) => refills.has(id)),
    dropped: dropped.filter((id) => !refills.has(id)),
  };
  return withRefused(counts, refusedUnits(section, draft));
}

/** Rekeys, refills and removals, all by the ids of the draft as it was; the draft is changed in place. */
function applyToDraft(section: SetSection, draft: SectionDraft, rekey: ReadonlyMap<string, string>, dropped: readonly string[], refills: ReadonlyMap<string, unknown>): void {
  for (const [id, letter] of rekey) {
    const location = locateUnit(section, draft, id);
    if (location?.kind === "mcq") questionAt(draft, location).answer = letter;
  }
  for (const { id, location } of locateAll(section, draft, dropped)) {
    if (refills.has(id)) setUnit(draft, location, refills.get(id));
    else markRemoved(draft, location);
  }
  sweepRemoved(section, draft);
}
