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
import { chainRenumbering, earlierId, type Renumbering } from "./numbering";
import { locateAll, removeUnits } from "./removal";
import { hostOf, locateUnit, questionAt, setUnit, solverItems } from "./units";

export interface SolvedModule {
  /** Ids by the draft as it was before the solve. */
  counts: GenerationCounts;
  /** Where each unit of that draft went. */
  renumbering: Renumbering;
}

export async function solveFixRefill(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  draft: SectionDraft,
  proof: Pick<ProofResult, "drop" | "faults">,
  stage: StageReport,
): Promise<SolvedModule> {
  const items = solverItems(section, draft).filter((item) => !proof.drop.includes(item.id) && !proof.drop.includes(hostOf(item.id) ?? ""));
  const review = await solveAndReview(asker, settings, items, stage);
  const dropped = [...proof.drop, ...review.drop];
  const refills = await refillDropped(asker, settings, section, options, draft, dropped, proof.faults, stage);
  const applied = applyToDraft(section, draft, review.rekey, dropped, refills);
  const counts: GenerationCounts = {
    ...emptyCounts(),
    total: items.length,
    agreed: review.agreed,
    flagged: review.flagged,
    rekeyed: review.rekey.size,
    refilled: dropped.filter((id) => refills.has(id)),
    dropped: dropped.filter((id) => !refills.has(id)),
  };
  // The validator's refusals name the draft as the solve left it; the counts name it as it was.
  const refused = refusedUnits(section, draft);
  return {
    counts: withRefused(counts, refused, (id) => earlierId(applied, id)),
    renumbering: chainRenumbering(applied, refused.renumbering),
  };
}

/**
 * Rekeys, refills and removals, all by the ids of the draft as it was; the
 * draft is changed in place. Tells where each unit of the draft went.
 */
function applyToDraft(section: SetSection, draft: SectionDraft, rekey: ReadonlyMap<string, string>, dropped: readonly string[], refills: ReadonlyMap<string, unknown>): Renumbering {
  for (const [id, letter] of rekey) {
    const location = locateUnit(section, draft, id);
    if (location?.kind === "mcq") questionAt(draft, location).answer = letter;
  }
  const refilled = dropped.filter((id) => refills.has(id));
  for (const { id, location } of locateAll(section, draft, refilled)) setUnit(draft, location, refills.get(id));
  return removeUnits(
    section,
    draft,
    dropped.filter((id) => !refills.has(id)),
  );
}
