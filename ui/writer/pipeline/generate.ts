// A generation run: the chosen sections part by part (resuming after the
// parts an earlier run finished), each finished part checkpointed, then the
// practice sets and a verification report per section.
import { isPlainObject, type PracticeSet, type SetSection } from "../../model/set";
import { aiIdentity, providerLabel, verifierSettings, type AiSettings, type VerifierChoice } from "../../ai/settings";
import { makeAsker, type Asker } from "../asker";
import { buildSectionSets, generationStamp, itemsInTaskOrder, type BuiltSet, type FinishedPart } from "../builders";
import { measureSets, type SectionDraft } from "../draftMeasures";
import type { ListeningItem, ReadingDraft } from "../drafts";
import { moduleIds, type ModuleId } from "../examFormat";
import type { Measure } from "../measureTypes";
import { writerSections, type SectionReport, type WritePromptOptions } from "../prompts";
import { buildVerificationReport, unitLabel } from "../verificationReport";
import { normaliseSectionDraft } from "./asks";
import { makeModuleWithRemake } from "./makeModule";
import { audioPlanFor, makePassageAudio } from "./passageAudio";
import { countsAfter, laterId, leadingUnit, type Renumbering } from "./numbering";
import { refusedUnits, withRefused } from "./refused";
import {
  emptyCounts,
  partKey,
  type GenerationCounts,
  type GenerationPart,
  type PlannedPart,
  type SectionsJob,
  type SectionsProgress,
  type SectionsRequest,
  type SharedCheckState,
} from "./types";

const adaptive: readonly SetSection[] = ["reading", "listening"];
const audioSections: readonly SetSection[] = ["listening", "speaking"];

/** The parts of the requested sections in writer order. */
export function planParts(request: Pick<SectionsRequest, "sections" | "modules">): PlannedPart[] {
  const modules = request.modules && request.modules.length > 0 ? moduleIds.filter((m) => request.modules?.includes(m)) : moduleIds;
  return writerSections
    .filter(({ id }) => request.sections.includes(id))
    .flatMap(({ id }): PlannedPart[] => (adaptive.includes(id) ? modules.map((module) => ({ section: id, module })) : [{ section: id }]));
}

/** Titles a new part of the section must not reuse: its texts and listening items. */
export function partTitles(part: Pick<GenerationPart, "section" | "draft">): string[] {
  if (part.section === "reading") {
    const r = part.draft as ReadingDraft;
    return [...r.completeWords, ...r.daily, ...r.academic].map((t) => t.title).filter((t) => t !== "");
  }
  if (part.section === "listening") return (part.draft as ListeningItem[]).map((item) => item.title).filter((t) => t !== "");
  return [];
}

// ---- reading a checkpoint ------------------------------------------------------------

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function readCounts(value: unknown): GenerationCounts {
  const c = isPlainObject(value) ? value : {};
  return {
    total: count(c.total),
    agreed: count(c.agreed),
    flagged: texts(c.flagged),
    rekeyed: count(c.rekeyed),
    refilled: texts(c.refilled),
    dropped: texts(c.dropped),
    proofed: count(c.proofed),
    reproofed: count(c.reproofed),
    unresolved: texts(c.unresolved),
    notes: texts(c.notes),
  };
}

function storedDraft(section: SetSection, draft: unknown): SectionDraft {
  return normaliseSectionDraft(section, section === "listening" ? { items: draft } : draft);
}

function storedMeasure(value: Record<string, unknown>): Measure | null {
  const { criterion, unit, value: shown, ok, fix, module } = value;
  if (typeof criterion !== "string" || typeof unit !== "string" || typeof shown !== "string" || typeof ok !== "boolean") return null;
  return {
    criterion,
    unit,
    value: shown,
    ok,
    ...(typeof fix === "string" ? { fix } : {}),
    ...(moduleIds.includes(module as ModuleId) ? { module: module as ModuleId } : {}),
  };
}

function storedMeasures(value: unknown): Measure[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter(isPlainObject).flatMap((m) => storedMeasure(m) ?? []);
}

/** A checkpoint entry as a finished part of this plan, or null when it is none. */
function resumedPart(value: unknown, planned: PlannedPart): GenerationPart | null {
  if (!isPlainObject(value) || value.section !== planned.section || (value.module ?? undefined) !== planned.module) return null;
  const audio = Array.isArray(value.audio) ? value.audio.map((a) => (typeof a === "string" ? a : null)) : null;
  return {
    section: planned.section,
    ...(planned.module ? { module: planned.module } : {}),
    draft: storedDraft(planned.section, value.draft),
    checked: storedMeasures(value.checked),
    waiting: typeof value.waiting === "string" ? value.waiting : null,
    rounds: count(value.rounds),
    audio,
    counts: readCounts(value.counts),
  };
}

function resumedParts(job: SectionsJob, plan: readonly PlannedPart[]): GenerationPart[] {
  const stored = Array.isArray(job.resume?.parts) ? job.resume.parts : [];
  return plan.flatMap((planned) => {
    for (const entry of stored) {
      const part = resumedPart(entry, planned);
      if (part) return [part];
    }
    return [];
  });
}

/**
 * A part an earlier run stored, without the units the set validator would
 * refuse; a listening part is put in task order first, so its audio names
 * follow its items. What the part found names the units as they are left.
 */
function withoutRefused(part: GenerationPart): GenerationPart {
  const draft = part.section === "listening" ? itemsInTaskOrder(part.draft as ListeningItem[]) : part.draft;
  const refused = refusedUnits(part.section, draft);
  const { renumbering } = refused;
  const audio = part.section === "listening" && part.audio ? part.audio.filter((_, i) => laterId(renumbering, `L${i + 1}`) !== null) : part.audio;
  const checked = part.checked && checksAfter(part.checked, renumbering);
  return { ...part, draft, audio, checked, counts: countsAfter(withRefused(part.counts, refused), renumbering) };
}

/** The second check's Measures on the units that are left, by their ids now. */
function checksAfter(measures: readonly Measure[], renumbering: Renumbering): Measure[] {
  return measures.flatMap((m) => {
    const unit = laterId(renumbering, m.unit);
    return unit === null ? [] : [{ ...m, unit }];
  });
}

// ---- the run ---------------------------------------------------------------------------

export interface GeneratedSections {
  tests: PracticeSet[];
  reports: SectionReport[];
}

interface RunContext {
  asker: Asker;
  settings: AiSettings;
  checker: VerifierChoice;
  shared: SharedCheckState;
  request: SectionsRequest;
  progress: SectionsProgress;
}

async function makePart(run: RunContext, planned: PlannedPart, avoid: string[]): Promise<GenerationPart> {
  const { request, progress } = run;
  // A cancelled run also stops at the next stage boundary, not only at the next ask.
  const stage = (step: Parameters<SectionsProgress>[1]) => {
    run.asker.stop();
    progress(planned.section, step);
  };
  const options: WritePromptOptions = {
    ...(planned.module ? { module: planned.module } : {}),
    topics: request.topics,
    avoid,
    references: request.references,
    trend: request.trend,
  };
  const made = await makeModuleWithRemake(run.asker, run.settings, run.checker, run.shared, planned, options, stage);
  let audio: (string | null)[] | null = null;
  const plan = request.speech && audioSections.includes(planned.section) ? audioPlanFor(planned, made.draft) : null;
  if (plan) {
    stage("audio");
    audio = await makePassageAudio(run.asker, run.settings, plan.test, plan.voicesFor);
  }
  return {
    section: planned.section,
    ...(planned.module ? { module: planned.module } : {}),
    draft: made.draft,
    checked: made.found.measures,
    waiting: made.found.waiting,
    rounds: made.rounds,
    audio,
    counts: made.counts,
  };
}

export async function generateSections(
  settings: AiSettings,
  request: SectionsRequest,
  progress: SectionsProgress,
  job: SectionsJob,
): Promise<GeneratedSections> {
  const asker = makeAsker({ id: job.job, signal: job.signal });
  const stamp = generationStamp(request.startedAt ? new Date(request.startedAt) : new Date());
  const run: RunContext = { asker, settings, checker: verifierSettings(settings), shared: { reason: null }, request, progress };
  const plan = planParts(request);
  const finished = resumedParts(job, plan).map(withoutRefused);
  for (const [i, planned] of plan.entries()) {
    if (!finished.some((part) => partKey(part) === partKey(planned))) {
      const avoid = finished.filter((part) => part.section === planned.section).flatMap(partTitles);
      finished.push(await makePart(run, planned, avoid));
      // The finished part is kept before a cancellation can end the run.
      await job.onCheckpoint([...finished]);
      asker.stop();
    }
    if (plan[i + 1]?.section !== planned.section) progress(planned.section, "done");
  }
  return buildResult(run, plan, finished, stamp);
}

function inPlanOrder(plan: readonly PlannedPart[], parts: readonly GenerationPart[], section: SetSection): GenerationPart[] {
  return plan.filter((p) => p.section === section).flatMap((p) => parts.filter((part) => partKey(part) === partKey(p)));
}

function asFinishedPart(part: GenerationPart): FinishedPart {
  const drafted: FinishedPart = { ...(part.module ? { module: part.module } : {}), [part.section]: part.draft };
  return part.audio ? { ...drafted, audio: part.audio.map((name) => name ?? "") } : drafted;
}

/**
 * The part's counts with each unit named by its module as the criteria view
 * names it ("2단계 상위 L6"): a two-stage section has an L6 in more than one module.
 */
function namedByModule({ module, counts }: GenerationPart): GenerationCounts {
  if (!module) return counts;
  const name = (unit: string) => unitLabel({ module, unit }) || unit;
  const note = (text: string) => text.replace(leadingUnit, name);
  return {
    ...counts,
    flagged: counts.flagged.map(name),
    refilled: counts.refilled.map(name),
    dropped: counts.dropped.map(name),
    unresolved: counts.unresolved.map(name),
    notes: counts.notes.map(note),
  };
}

function sumCounts(parts: readonly GenerationPart[]): GenerationCounts {
  return parts.map(namedByModule).reduce((sum, counts) => ({
    total: sum.total + counts.total,
    agreed: sum.agreed + counts.agreed,
    flagged: [...sum.flagged, ...counts.flagged],
    rekeyed: sum.rekeyed + counts.rekeyed,
    refilled: [...sum.refilled, ...counts.refilled],
    dropped: [...sum.dropped, ...counts.dropped],
    proofed: sum.proofed + counts.proofed,
    reproofed: sum.reproofed + counts.reproofed,
    unresolved: [...sum.unresolved, ...counts.unresolved],
    notes: [...sum.notes, ...counts.notes],
  }), emptyCounts());
}

function taggedChecks(part: GenerationPart): Measure[] {
  const module: ModuleId | undefined = part.module;
  return (part.checked ?? []).map((m) => (module ? { ...m, module } : m));
}

function sectionResult(run: RunContext, section: SetSection, parts: GenerationPart[], stamp: string): { sets: BuiltSet[]; report: SectionReport } {
  const sets = buildSectionSets(section, parts.map(asFinishedPart), stamp);
  const waiting = parts.find((p) => p.waiting !== null)?.waiting ?? null;
  const checkerName = "name" in run.checker ? run.checker.name : null;
  const audioPending = audioSections.includes(section) && parts.some((p) => p.audio === null || p.audio.includes(null));
  const measures = [...measureSets(section, sets.map((s) => s.test), sets.map((s) => s.units)), ...parts.flatMap(taggedChecks)];
  const record = buildVerificationReport({
    section,
    measures,
    waiting,
    audioPending,
    edited: false,
    writer: aiIdentity(run.settings),
    checker: waiting === null ? checkerName : null,
    units: sets.map((s) => s.units),
    rounds: Math.max(0, ...parts.map((p) => p.rounds)),
  });
  const checked = waiting === null && checkerName !== null;
  const report: SectionReport = {
    section,
    writer: providerLabel(run.settings.provider),
    checker: checked ? providerLabel(checkerName.provider) : "",
    cross: checked,
    ...sumCounts(parts),
    record,
  };
  return { sets, report };
}

function buildResult(run: RunContext, plan: readonly PlannedPart[], finished: readonly GenerationPart[], stamp: string): GeneratedSections {
  const sections = [...new Set(plan.map((p) => p.section))];
  const results = sections.map((section) => sectionResult(run, section, inPlanOrder(plan, finished, section), stamp));
  return { tests: results.flatMap((r) => r.sets.map((s) => s.test)), reports: results.map((r) => r.report) };
}
