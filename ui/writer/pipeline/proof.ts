// Proofreading a module: the proofreader's faults mapped onto units, one
// rewrite of the faulty units, a second proofreading of what was rewritten,
// and the decision per unit: resolved, kept with faults (tasks) or dropped.
import { isPlainObject, type SetSection } from "../../model/set";
import type { AiSettings } from "../../ai/settings";
import { askJson, notJsonText } from "../aiJson";
import type { Asker } from "../asker";
import { draftFixes, type SectionDraft } from "../draftMeasures";
import { proofreaderPrompt, proofreaderSystem, rulesLines, type ShownItem, type WritePromptOptions } from "../prompts";
import { askWriterOnce, optional, replyItemsById } from "./asks";
import type { StageReport } from "./types";
import {
  copyDraft,
  draftUnitIds,
  hostOf,
  hostShow,
  isTaskUnit,
  keepsTask,
  locateUnit,
  normaliseUnitId,
  proofUnits,
  readUnit,
  replaceUnit,
  setUnit,
  topLevelUnitIds,
  unitValue,
  type UnitLocation,
} from "./units";

export interface Fault {
  id: string;
  fault: string;
}

export async function proofreadUnits(asker: Asker, settings: AiSettings, units: readonly ShownItem[]): Promise<Fault[]> {
  if (units.length === 0) return [];
  const prompt = proofreaderPrompt(units);
  return askJson(() => asker.ask(settings, proofreaderSystem, prompt), readFaults);
}

function readFaults(reply: unknown): Fault[] {
  if (!isPlainObject(reply)) throw new Error(notJsonText);
  const faults = Array.isArray(reply.faults) ? reply.faults.filter(isPlainObject) : [];
  return faults
    .map((f) => ({ id: normaliseUnitId(f.id), fault: typeof f.fault === "string" ? f.fault.trim() : "" }))
    .filter((f) => f.fault !== "");
}

export interface MappedFaults {
  /** Faults per unit id, units in draft order. */
  byUnit: Map<string, string[]>;
  /** Faults that name no unit of the draft. */
  loose: string[];
}

function faultTargets(section: SetSection, draft: SectionDraft, id: string, allowed: readonly string[] | undefined, all: readonly string[]): string[] {
  const host = hostOf(id);
  const target = locateUnit(section, draft, id) ? id : host && locateUnit(section, draft, host) ? host : null;
  if (target === null) return [];
  if (!allowed || allowed.includes(target)) return [target];
  const targetHost = hostOf(target);
  if (targetHost !== null) return allowed.includes(targetHost) ? [targetHost] : [];
  return all.filter((unit) => hostOf(unit) === target && allowed.includes(unit));
}

export function mapFaultsToUnits(section: SetSection, draft: SectionDraft, faults: readonly Fault[], allowed?: readonly string[]): MappedFaults {
  const all = draftUnitIds(section, draft);
  const found = new Map<string, string[]>();
  const loose: string[] = [];
  for (const { id, fault } of faults) {
    const targets = faultTargets(section, draft, id, allowed, all);
    if (targets.length === 0) loose.push(id ? `${id}: ${fault}` : fault);
    for (const target of targets) found.set(target, [...(found.get(target) ?? []), fault]);
  }
  for (const [unit, unitFaults] of [...found]) {
    const host = hostOf(unit);
    if (host === null || !found.has(host)) continue;
    found.get(host)?.push(...unitFaults.map((fault) => `${unit}: ${fault}`));
    found.delete(unit);
  }
  const byUnit = new Map<string, string[]>();
  for (const unit of all) {
    const unitFaults = found.get(unit);
    if (unitFaults) byUnit.set(unit, unitFaults);
  }
  return { byUnit, loose };
}

/** The prompt that asks the writer for new versions of faulty units (proofreading and repair). */
export function rewritePrompt(section: SetSection, options: WritePromptOptions, draft: SectionDraft, faultsByUnit: ReadonlyMap<string, readonly string[]>): string {
  const module = options.module ?? "router";
  const blocks = [...faultsByUnit].flatMap(([id, faults]) => {
    const location = locateUnit(section, draft, id);
    if (!location) return [];
    const host = location.kind === "mcq" ? ["The text it is on (do not change):", hostShow(draft, location)] : [];
    return [`### ${id}`, ...host, `Current version: ${JSON.stringify(readUnit(draft, location))}`, "Faults:", ...faults.map((f) => `- ${f}`)];
  });
  return [
    `A proofreader found faults in some items of the ${section.toUpperCase()} section of a TOEFL iBT practice set you wrote. Rewrite only the items below so that every fault listed is fixed and each still follows the rules; leave what is not faulty as it is.`,
    "A text or script id (D1, A1, L3) is rewritten whole with its questions and keeps its task type; a question id (D1.2) is that question alone, and its text stays as it is. A paragraph id (C1) is a whole paragraph: the app removes letters itself.",
    "",
    ...rulesLines(section, module),
    "",
    ...blocks,
    "",
    "# Reply format",
    '{"items": [{"id": string, ...the same fields as the item\'s current version}]}',
  ].join("\n");
}

export interface RewriteOutcome {
  draft: SectionDraft;
  /** Units whose new version was taken, with their earlier value and whether the fix count stayed equal. */
  accepted: Map<string, { previous: unknown; tied: boolean; location: UnitLocation }>;
}

/**
 * Asks the writer once for new versions of the units and takes each one whose
 * fix count does not grow; a failed ask (not a cancellation) takes nothing.
 */
export async function rewriteUnits(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  draft: SectionDraft,
  faultsByUnit: ReadonlyMap<string, readonly string[]>,
): Promise<RewriteOutcome> {
  const module = options.module ?? "router";
  const unchanged: RewriteOutcome = { draft, accepted: new Map() };
  const located = [...faultsByUnit.keys()].filter((id) => locateUnit(section, draft, id));
  if (located.length === 0) return unchanged;
  const reply = await optional(() => askWriterOnce(asker, settings, rewritePrompt(section, options, draft, faultsByUnit)), null);
  if (reply === null) return unchanged;
  const items = replyItemsById(reply, normaliseUnitId);
  let current = draft;
  let count = draftFixes(section, current, module).length;
  const accepted: RewriteOutcome["accepted"] = new Map();
  for (const id of located) {
    const location = locateUnit(section, current, id);
    const candidate = location && replaceUnit(current, location, items.get(id));
    // A listening item of another task would move in the set and take another item's id.
    if (!location || !candidate || !keepsTask(current, candidate, location)) continue;
    const candidateCount = draftFixes(section, candidate, module).length;
    if (candidateCount > count) continue;
    accepted.set(id, { previous: structuredClone(unitValue(current, location)), tied: candidateCount === count, location });
    current = candidate;
    count = candidateCount;
  }
  return { draft: current, accepted };
}

export interface ProofResult {
  draft: SectionDraft;
  /** The draft's fix lines, then the fault notes. */
  notes: string[];
  /** "<id> 교정 지적: <fault>" for each fault left on a task unit kept with faults. */
  faultNotes: string[];
  /** Faults of the first proofreading. */
  proofed: number;
  /** Faults of the second proofreading. */
  reproofed: number;
  unresolved: string[];
  /** Units to drop (and refill). */
  drop: string[];
  /** Faults that the proof stage left, per unit. */
  faults: Map<string, string[]>;
}

export async function proofModule(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  written: { draft: SectionDraft; notes: string[] },
  stage: StageReport,
): Promise<ProofResult> {
  const module = options.module ?? "router";
  stage("proof");
  const firstFaults = await proofreadUnits(asker, settings, proofUnits(section, written.draft));
  let mapped = mapFaultsToUnits(section, written.draft, firstFaults);
  if (mapped.loose.length > 0) {
    const everywhere = topLevelUnitIds(section, written.draft).flatMap((id) => mapped.loose.map((fault) => ({ id, fault })));
    mapped = mapFaultsToUnits(section, written.draft, [...firstFaults, ...everywhere]);
  }
  const result: ProofResult = { ...written, faultNotes: [], proofed: firstFaults.length, reproofed: 0, unresolved: [], drop: [], faults: new Map() };
  if (mapped.byUnit.size === 0) return result;
  stage("reproof");
  const original = mapped.byUnit;
  const rewritten = await reproof(asker, settings, section, options, written.draft, original);
  const draft = rewritten.draft;
  const unresolvedNotes: string[] = [];
  for (const [id, before] of original) {
    const entry = rewritten.outcome.accepted.get(id);
    const remaining = entry ? (rewritten.faults.get(id) ?? []) : before;
    if (remaining.length === 0) continue;
    if (isTaskUnit(id)) {
      const putBack = entry !== undefined && entry.tied && remaining.length > before.length;
      if (putBack) setUnit(draft, entry.location, entry.previous);
      result.unresolved.push(id);
      unresolvedNotes.push(...(putBack ? before : remaining).map((fault) => `${id} 교정 지적: ${fault}`));
    } else {
      result.drop.push(id);
      result.faults.set(id, remaining);
    }
  }
  return { ...result, draft, reproofed: rewritten.count, notes: [...draftFixes(section, draft, module), ...unresolvedNotes], faultNotes: unresolvedNotes };
}

/** The rewrite of the faulty units and the second proofreading of those taken. */
async function reproof(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  draft: SectionDraft,
  faultsByUnit: Map<string, string[]>,
): Promise<{ draft: SectionDraft; outcome: RewriteOutcome; faults: Map<string, string[]>; count: number }> {
  const outcome = await rewriteUnits(asker, settings, section, options, draft, faultsByUnit);
  const accepted = [...outcome.accepted.keys()];
  const nothing = { draft, outcome: { draft, accepted: new Map() }, faults: new Map<string, string[]>(), count: 0 };
  if (accepted.length === 0) return nothing;
  const second = await optional(() => proofreadUnits(asker, settings, proofUnits(section, outcome.draft, accepted)), null);
  if (second === null) return nothing;
  const mapped = mapFaultsToUnits(section, outcome.draft, second, accepted);
  const faults = new Map(mapped.byUnit);
  for (const loose of mapped.loose) for (const id of accepted) faults.set(id, [...(faults.get(id) ?? []), loose]);
  return { draft: outcome.draft, outcome, faults, count: second.length };
}
