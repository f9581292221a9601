// Editing written sets: their drafts come back from the stored sets, and the
// edited drafts are built, validated and stored as new sets. The originals
// stay; stored sets never change. The new sets carry the old report marked as
// edited and restated.
import { deleteSet, findSetByContent, saveSet } from "../data/sets";
import { getSetGeneration, saveSetGeneration, type SetGeneration } from "../data/writerRecords";
import type { PracticeSet } from "../model/set";
import { validatePracticeSet } from "../model/validate";
import { buildSectionSets, generationStamp, type FinishedPart } from "../writer/builders";
import type { ModuleDraft, SetUnit } from "../writer/drafts";
import { lacksAudio, loadSavedSets } from "../writer/jobs/savedSets";
import { setsToDrafts } from "../writer/jobs/setsToDrafts";
import { restateVerificationReport, type VerificationReport } from "../writer/verificationReport";

export interface EditableSets {
  section: string;
  originals: { id: number; test: PracticeSet }[];
  drafts: ModuleDraft[];
  report: VerificationReport;
}

export async function loadEditableSets(tests: readonly { id: number; kind: PracticeSet["kind"] }[]): Promise<EditableSets> {
  const loaded = await loadSavedSets(tests);
  const report = loaded.find((s) => s.report)?.report ?? null;
  if (loaded.length === 0 || report === null) throw new Error("편집할 세트의 원본이나 검증 기록을 찾을 수 없습니다.");
  const section = report.section;
  const drafts = setsToDrafts(section, loaded.map((s) => s.set), report.units);
  return { section, originals: loaded.map((s) => ({ id: s.id, test: s.set })), drafts, report };
}

export function draftToPart(draft: ModuleDraft): FinishedPart {
  const { section: _section, ...part } = draft;
  return part;
}

/** Keeps a passage's audio when its spoken text and module are unchanged. */
function carryAudio(built: PracticeSet, original: PracticeSet | undefined): PracticeSet {
  if (!original) return built;
  const passages = built.passages.map((p, i) => {
    const old = original.passages[i];
    if (p.audio || !old?.audio || old.body !== p.body || old.module !== p.module) return p;
    return { ...p, audio: old.audio };
  });
  return { ...built, passages };
}

export interface EditedSet {
  test: PracticeSet;
  units: SetUnit[];
}

/** The edited drafts as validated sets under the originals' titles; the first validation error fails. */
export function buildEditedSets(editable: EditableSets, drafts: readonly ModuleDraft[], now: Date): EditedSet[] {
  const built = buildSectionSets(editable.section, drafts.map(draftToPart), generationStamp(now));
  return built.map(({ test, units }, i) => {
    const original = editable.originals[i]?.test;
    const titled = carryAudio({ ...test, title: original?.title ?? test.title }, original);
    const { test: valid, errors } = validatePracticeSet(titled);
    if (!valid || errors.length > 0) throw new Error(`편집한 세트를 저장하지 못했습니다: ${titled.title}: ${errors[0] ?? ""}`);
    return { test: valid, units };
  });
}

/** The report the edited sets carry. */
export function editedReport(report: VerificationReport, sets: readonly EditedSet[]): VerificationReport {
  const audioPending = lacksAudio(report.section, sets.map((s) => s.test));
  const { audioPending: _old, ...rest } = report;
  return restateVerificationReport({
    ...rest,
    units: sets.map((s) => s.units),
    edited: true,
    ...(audioPending ? { audioPending: true } : {}),
  });
}

/**
 * Stores the edited sets and returns the ids of the new ones (an unchanged set
 * of a pair stays as it is). Sets stored by this call are deleted again when a
 * later step fails.
 */
export async function saveEditedSets(editable: EditableSets, drafts: readonly ModuleDraft[], now = new Date()): Promise<number[]> {
  const sets = buildEditedSets(editable, drafts, now);
  const record = editedReport(editable.report, sets);
  const stored: number[] = [];
  try {
    for (const [i, set] of sets.entries()) {
      if ((await findSetByContent(set.test)) !== null) continue;
      const id = await saveSet(set.test, "ai");
      stored.push(id);
      const original = editable.originals[i] ?? editable.originals[0];
      const generation = await getSetGeneration<Record<string, unknown>>(original.id);
      const base: SetGeneration<Record<string, unknown>> = generation ?? { topic: "", band: 0, provider: "", model: "", options: {} };
      await saveSetGeneration(id, { ...base, options: { ...base.options, record } });
    }
  } catch (e) {
    for (const id of stored) await deleteSet(id).catch(() => undefined);
    throw e;
  }
  if (stored.length === 0) throw new Error("바뀐 내용이 없습니다.");
  return stored;
}
