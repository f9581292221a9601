// The set writer's saved sets as its jobs read them back: the stored JSON,
// the generation options and the verification report inside them.
import { getSetGeneration, getSetSource, updateGenerationOptions } from "../../data/writerRecords";
import { validatePracticeSet } from "../../model/validate";
import type { PracticeSet, SetSection } from "../../model/set";
import { readVerificationReport, type VerificationReport } from "../verificationReport";
import type { SavedSetRef } from "./jobTypes";

export interface LoadedSet {
  id: number;
  kind: SetSection;
  set: PracticeSet;
  report: VerificationReport | null;
}

/** The set's stored JSON read back as a set, or null when there is none or it no longer validates. */
function parseStoredSet(text: string): PracticeSet | null {
  try {
    return validatePracticeSet(JSON.parse(text)).test;
  } catch {
    return null;
  }
}

/** The given sets that have stored JSON, each with its report (null when it has none or it cannot be read). */
export async function loadSavedSets(refs: readonly SavedSetRef[]): Promise<LoadedSet[]> {
  const loaded: LoadedSet[] = [];
  for (const ref of refs) {
    const source = await getSetSource(ref.id);
    const set = source === null ? null : parseStoredSet(source);
    if (set === null) continue;
    let report: VerificationReport | null = null;
    try {
      const generation = await getSetGeneration(ref.id);
      report = readVerificationReport(generation?.options.record);
    } catch {
      report = null;
    }
    loaded.push({ id: ref.id, kind: set.kind, set, report });
  }
  return loaded;
}

/** Writes a new report into the set's generation options. */
export function writeSetReport(testId: number, record: VerificationReport): Promise<void> {
  return updateGenerationOptions<Record<string, unknown>>(testId, (old) => ({ ...old, record }));
}

/** Whether a listening or speaking set has a passage without audio. */
export function lacksAudio(section: string, sets: readonly Pick<PracticeSet, "passages">[]): boolean {
  if (section !== "listening" && section !== "speaking") return false;
  return sets.some((set) => set.passages.some((p) => !p.audio));
}
