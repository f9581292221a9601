// The blind solve and the item editor, the refill of dropped units, and
// applying both to a proofread module draft.
import { isPlainObject, type SetSection } from "../../model/set";
import type { AiSettings } from "../../ai/settings";
import { askJson } from "../aiJson";
import type { Asker } from "../asker";
import { measureDraft, type SectionDraft } from "../draftMeasures";
import type { DraftQuestion, ListeningItem, ReadingDraft, WritingDraft } from "../drafts";
import { fairnessSection, keyIndex, optionLetters } from "../examFormat";
import { editorPrompt, editorSystem, solverPrompt, solverSystem, taskInstructions, type WritePromptOptions } from "../prompts";
import { replySentence } from "../builders";
import { sentenceForm } from "../secondChecks";
import { askWriterOnce, optional, replyItemsById } from "./asks";
import { mapFaultsToUnits, proofreadUnits, type ProofResult } from "./proof";
import { emptyCounts, type GenerationCounts, type StageReport } from "./types";
import {
  copyDraft,
  hostOf,
  hostShow,
  locateUnit,
  normaliseUnitId,
  normaliseUnitValue,
  proofUnits,
  questionAt,
  questionsAt,
  setUnit,
  solverItems,
  unitSlot,
  unitValue,
  type SolverItem,
  type UnitLocation,
} from "./units";

export interface SolveReview {
  agreed: number;
  flagged: string[];
  /** Question id → the new key letter. */
  rekey: Map<string, string>;
  drop: string[];
}

function trimmedText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

interface SolverReply {
  answers: Map<string, string>;
  unsure: string[];
}

function readSolverReply(reply: unknown): SolverReply {
  if (!isPlainObject(reply)) throw new Error("not an object");
  const answers = new Map<string, string>();
  if (isPlainObject(reply.answers)) {
    for (const [id, answer] of Object.entries(reply.answers)) {
      const key = id.trim();
      if (!answers.has(key)) answers.set(key, trimmedText(answer));
    }
  }
  const unsure = Array.isArray(reply.unsure) ? reply.unsure.map((id) => String(id).trim()) : [];
  return { answers, unsure };
}

interface Decision {
  action: string;
  answer: string;
}

function readDecisions(reply: unknown): Map<string, Decision> {
  if (!isPlainObject(reply)) throw new Error("not an object");
  const decisions = new Map<string, Decision>();
  const list = Array.isArray(reply.decisions) ? reply.decisions.filter(isPlainObject) : [];
  for (const d of list) {
    const id = trimmedText(d.id);
    if (!decisions.has(id)) decisions.set(id, { action: trimmedText(d.action).toLowerCase(), answer: trimmedText(d.answer) });
  }
  return decisions;
}

function mismatches(item: SolverItem, answer: string): boolean {
  if (answer === "") return true;
  if (item.kind === "build") return sentenceForm(answer) !== sentenceForm(item.key);
  return answer.charAt(0).toUpperCase() !== item.key;
}

const noReview = (): SolveReview => ({ agreed: 0, flagged: [], rekey: new Map(), drop: [] });

export async function solveAndReview(asker: Asker, settings: AiSettings, items: readonly SolverItem[], stage: StageReport): Promise<SolveReview> {
  if (items.length === 0) return noReview();
  stage("solve");
  const solvePrompt = solverPrompt(items);
  const solved = await askJson(() => asker.ask(settings, solverSystem, solvePrompt), readSolverReply);
  const ids = new Set(items.map((item) => item.id));
  const mismatched = new Set(items.filter((item) => mismatches(item, solved.answers.get(item.id) ?? "")).map((item) => item.id));
  const flagged = [...new Set(solved.unsure.filter((id) => ids.has(id)))];
  const review: SolveReview = { agreed: items.length - mismatched.size, flagged, rekey: new Map(), drop: [] };
  const reviewed = items.filter((item) => mismatched.has(item.id) || flagged.includes(item.id));
  if (reviewed.length === 0) return review;
  stage("fix");
  const answers = Object.fromEntries([...solved.answers].filter(([id]) => ids.has(id)));
  const fixPrompt = editorPrompt(reviewed, answers, flagged);
  const decisions = await askJson(() => asker.ask(settings, editorSystem, fixPrompt), readDecisions);
  for (const item of reviewed) {
    const decision = decisions.get(item.id);
    if (!decision) {
      if (mismatched.has(item.id)) review.drop.push(item.id);
      continue;
    }
    if (decision.action === "keep") continue;
    const letter = item.kind === "mcq" && decision.action === "rekey" ? keyIndex(decision.answer) : -1;
    if (letter < 0) {
      review.drop.push(item.id);
      continue;
    }
    if (optionLetters[letter] !== item.key) review.rekey.set(item.id, optionLetters[letter]);
  }
  return review;
}

// ---- refilling dropped units ------------------------------------------------------------

const kindPhrases = {
  cword: "Complete the Words paragraph",
  daily: "Read in Daily Life text with its questions",
  academic: "academic passage with its five questions",
  listening: "listening item with its script and questions",
} as const;

const questionShape = '{"prompt": string, "options": [string, string, string, string], "answer": "A"|"B"|"C"|"D", "type": string}';

type RefillKind = "question" | "build" | "cword" | "daily" | "academic" | "listening";

const refillShapes: readonly [RefillKind, string][] = [
  ["question", '- question ids (D1.2, L4.1): {"id": string, "prompt": string, "options": [string, string, string, string], "answer": "A"|"B"|"C"|"D"}'],
  ["build", '- Build a Sentence ids (W3): {"id": string, "context": string, "chunks": [string], "distractor": string}'],
  ["cword", '- paragraph ids (C1): {"id": string, "title": string, "paragraph": string}'],
  ["daily", `- text ids (D1): {"id": string, "title": string, "genre": string, "text": string, "questions": [${questionShape}]}`],
  ["academic", `- passage ids (A1): {"id": string, "title": string, "text": string, "questions": [${questionShape}]}`],
  [
    "listening",
    `- item ids (L1): {"id": string, "task": string, "title": string, "speakers": {"A": {"role": string, "gender": "female"|"male"}}, "turns": [{"speaker": "A", "text": string}], "questions": [${questionShape}]}`,
  ],
];

function refillKind(location: UnitLocation): RefillKind | null {
  if (location.kind === "mcq") return "question";
  if (location.kind === "build" || location.kind === "cword" || location.kind === "daily" || location.kind === "academic" || location.kind === "listening") {
    return location.kind;
  }
  return null;
}

/** What a question at this place must test, when its host says so. */
function questionPurpose(draft: SectionDraft, location: Extract<UnitLocation, { kind: "mcq" }>): string {
  if (location.host === "listening") {
    const item = (draft as ListeningItem[])[location.hostIndex];
    return item.task === "response" ? "Choose the best response." : "";
  }
  if (location.host === "academic") return questionAt(draft, location).type ?? "";
  return "";
}

function refillBlock(section: SetSection, draft: SectionDraft, id: string, location: UnitLocation, dropped: readonly string[], faults: readonly string[]): string[] {
  const lines = [`### ${id}`];
  if (location.kind === "build") {
    const item = (draft as WritingDraft).build[location.index];
    lines.push(`Dropped version: ${item.context} → ${replySentence(item.chunks)}`);
  } else if (location.kind === "mcq") {
    const host = hostOf(id) ?? "";
    const hostLocation = locateUnit(section, draft, host);
    const purpose = questionPurpose(draft, location);
    const others = hostLocation ? questionsAt(draft, hostLocation).filter((_, i) => !dropped.includes(`${host}.${i + 1}`)) : [];
    lines.push(hostShow(draft, location));
    if (purpose) lines.push(`This question must test: ${purpose}`);
    if (others.length > 0) lines.push("Other questions on this text (do not overlap):", ...others.map((q) => `- ${q.prompt}`));
    lines.push(`Dropped version: ${questionAt(draft, location).prompt}`);
  } else if (location.kind === "cword" || location.kind === "daily" || location.kind === "academic" || location.kind === "listening") {
    const text = unitValue(draft, location) as { title: string; task?: string };
    const task = location.kind === "listening" ? `, with task "${text.task}"` : "";
    lines.push(`Write a new ${kindPhrases[location.kind]} for this place, on another topic${task}.`, `Dropped version: "${text.title}"`);
  }
  if (faults.length > 0) lines.push("Faults the proofreader found in it:", ...faults.map((f) => `- ${f}`));
  return lines;
}

export function refillPrompt(
  section: SetSection,
  options: WritePromptOptions,
  draft: SectionDraft,
  dropped: readonly string[],
  faults: ReadonlyMap<string, readonly string[]>,
): string {
  const located = dropped.flatMap((id) => {
    const location = locateUnit(section, draft, id);
    return location ? [{ id, location }] : [];
  });
  const kinds = new Set(located.map(({ location }) => refillKind(location)));
  return [
    "Each item below was dropped: it had no single defensible answer, or the proofreader still found a fault after it was rewritten. Write a new, stronger one for each id, following the rules.",
    "",
    "# What to write",
    ...taskInstructions(section, options.module ?? "router").map((line) => `- ${line}`),
    "",
    fairnessSection(),
    "",
    ...located.flatMap(({ id, location }) => refillBlock(section, draft, id, location, dropped, faults.get(id) ?? [])),
    "",
    "# Reply format",
    '{"items": [one object per id]}, each in the shape for its id:',
    ...refillShapes.filter(([kind]) => kinds.has(kind)).map(([, line]) => line),
  ].join("\n");
}

/** Ids of a unit and its questions among Measures' units. */
function ownsMeasureUnit(id: string, unit: string): boolean {
  return unit === id || unit.startsWith(`${id}.`);
}

export async function refillDropped(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  draft: SectionDraft,
  dropped: readonly string[],
  faults: ReadonlyMap<string, readonly string[]>,
  stage: StageReport,
): Promise<Map<string, unknown>> {
  if (dropped.length === 0) return new Map();
  stage("refill");
  return optional(() => refill(asker, settings, section, options, draft, dropped, faults), new Map());
}

async function refill(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  draft: SectionDraft,
  dropped: readonly string[],
  faults: ReadonlyMap<string, readonly string[]>,
): Promise<Map<string, unknown>> {
  const module = options.module ?? "router";
  const reply = await askWriterOnce(asker, settings, refillPrompt(section, options, draft, dropped, faults));
  const items = replyItemsById(reply, normaliseUnitId);
  const copy = copyDraft(draft);
  const placed: { id: string; location: UnitLocation }[] = [];
  for (const id of dropped) {
    const location = locateUnit(section, copy, id);
    const item = items.get(id);
    if (!location || !item) continue;
    const before = unitValue(copy, location) as { task?: string };
    setUnit(copy, location, normaliseUnitValue(location, item));
    placed.push({ id, location });
    if (location.kind === "listening" && (unitValue(copy, location) as ListeningItem).task !== before.task) placed.pop();
  }
  const measures = measureDraft(section, copy, module);
  const candidates = placed.filter(({ id }) => !measures.some((m) => !m.ok && ownsMeasureUnit(id, m.unit)));
  if (candidates.length === 0) return new Map();
  const candidateIds = candidates.map((c) => c.id);
  const proofFaults = await proofreadUnits(asker, settings, proofUnits(section, copy, candidateIds));
  const mapped = mapFaultsToUnits(section, copy, proofFaults, candidateIds);
  if (mapped.loose.length > 0) return new Map();
  const clean = candidates.filter(({ id }) => !mapped.byUnit.has(id));
  const solving = solverItems(section, copy).filter((item) => clean.some(({ id }) => item.id === id || hostOf(item.id) === id));
  const review = await solveAndReview(asker, settings, solving, () => {});
  const accepted = new Map<string, unknown>();
  for (const { id, location } of clean) {
    const value = survivingValue(copy, id, location, review);
    if (value !== null) accepted.set(id, value);
  }
  return accepted;
}

function rekeyed(question: DraftQuestion, id: string, review: SolveReview): DraftQuestion {
  const letter = review.rekey.get(id);
  return letter ? { ...question, answer: letter } : question;
}

/** A refilled unit after the blind solve: null when nothing of it survives. */
function survivingValue(draft: SectionDraft, id: string, location: UnitLocation, review: SolveReview): unknown {
  if (location.kind === "cword") return unitValue(draft, location);
  if (review.drop.includes(id)) return null;
  if (location.kind === "build") return unitValue(draft, location);
  if (location.kind === "mcq") return rekeyed(questionAt(draft, location), id, review);
  const text = unitValue(draft, location) as { questions: DraftQuestion[] };
  const questions = text.questions
    .map((q, i) => ({ q, qid: `${id}.${i + 1}` }))
    .filter(({ qid }) => !review.drop.includes(qid))
    .map(({ q, qid }) => rekeyed(q, qid, review));
  return questions.length > 0 ? { ...text, questions } : null;
}

// ---- solve, fix and refill of one module ---------------------------------------------------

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
