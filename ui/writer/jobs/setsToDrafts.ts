// Saved sets back to module drafts, so a recheck can hand them to the second
// AI again and the audio job can rebuild the speakers and turns of a module.
import type { PracticeSet } from "../../model/set";
import { listeningSetToDrafts, readingSetToDrafts, speakingSetToDraft, writingSetsToDraft } from "../converters";
import type { ModuleDraft, SetUnit } from "../drafts";

type SavedSet = Pick<PracticeSet, "passages">;

/**
 * The module drafts of a section's saved sets: reading and listening one per
 * module of the first set, writing one from both sets, speaking one from the
 * first set. `unitLists` pairs with `sets` by position.
 */
export function setsToDrafts(section: string, sets: readonly SavedSet[], unitLists: readonly (readonly SetUnit[])[]): ModuleDraft[] {
  const first = sets[0];
  const units = unitLists[0] ?? [];
  if (section === "writing") return sets.length === 0 ? [] : [{ section, writing: writingSetsToDraft(sets, unitLists) }];
  if (!first) return [];
  switch (section) {
    case "reading":
      return readingSetToDrafts(first, units).map(({ module, reading }) => ({ section, ...(module ? { module } : {}), reading }));
    case "listening":
      return listeningSetToDrafts(first, units).map(({ module, listening }) => ({ section, ...(module ? { module } : {}), listening }));
    case "speaking":
      return [{ section, speaking: speakingSetToDraft(first, units) }];
    default:
      return [];
  }
}
