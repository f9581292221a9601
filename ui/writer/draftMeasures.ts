// Measures of one draft as the pipeline writes it, and of saved sets read back.
import type { PracticeSet, SetSection } from "../model/set";
import { listeningSetToDrafts, readingSetToDrafts, speakingSetToDraft, writingSetsToDraft } from "./converters";
import type { ListeningItem, ModuleDraft, ReadingDraft, SetUnit, SpeakingDraft, WritingDraft } from "./drafts";
import { measureFixes, type ModuleId } from "./examFormat";
import {
  listeningSetMeasures,
  readingModuleMeasures,
  readingSetMeasures,
  speakingMeasures,
  writingMeasures,
  type Measure,
} from "./measures";

/** What the writer drafts for one section: a reading module, a listening module's items, or a whole section. */
export type SectionDraft = ReadingDraft | ListeningItem[] | WritingDraft | SpeakingDraft;

/** Measures of one module or section draft; set-wide checks other than the gender share are left to the set. */
export function measureDraft(section: SetSection, draft: SectionDraft, module: ModuleId = "router"): Measure[] {
  switch (section) {
    case "reading":
      return readingModuleMeasures(draft as ReadingDraft, module);
    case "listening":
      return listeningSetMeasures([{ module, listening: draft as ListeningItem[] }]).filter(
        (m) => m.unit !== "SECTION" || m.criterion === "L5",
      );
    case "writing":
      return writingMeasures(draft as WritingDraft);
    case "speaking":
      return speakingMeasures(draft as SpeakingDraft);
  }
}

export function draftFixes(section: SetSection, draft: SectionDraft, module: ModuleId = "router"): string[] {
  return measureFixes(measureDraft(section, draft, module));
}

/** The draft that a module draft record holds. */
export function sectionDraftOf(draft: ModuleDraft): SectionDraft {
  switch (draft.section) {
    case "reading":
      return draft.reading;
    case "listening":
      return draft.listening;
    case "writing":
      return draft.writing;
    case "speaking":
      return draft.speaking;
  }
}

type SavedSet = Pick<PracticeSet, "passages">;

/** Measures of saved sets, read back into drafts with their unit lists. */
export function measureSets(section: string, sets: readonly SavedSet[], unitLists: readonly (readonly SetUnit[])[]): Measure[] {
  const first = sets[0];
  const units = unitLists[0] ?? [];
  if (section === "writing") return writingMeasures(writingSetsToDraft(sets, unitLists));
  if (!first) return [];
  if (section === "reading") {
    return readingSetMeasures(readingSetToDrafts(first, units).map((d) => ({ module: d.module ?? "router", reading: d.reading })));
  }
  if (section === "listening") {
    return listeningSetMeasures(listeningSetToDrafts(first, units).map((d) => ({ module: d.module ?? "router", listening: d.listening })));
  }
  if (section === "speaking") return speakingMeasures(speakingSetToDraft(first, units));
  return [];
}
