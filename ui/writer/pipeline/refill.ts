// New versions of dropped units: one ask of the writer, then each candidate
// measured, proofread and solved blind before it may take the unit's place.
import type { SetSection } from "../../model/set";
import type { AiSettings } from "../../ai/settings";
import type { Asker } from "../asker";
import { replySentence } from "../builders";
import { measureDraft, type SectionDraft } from "../draftMeasures";
import type { DraftQuestion, ListeningItem, WritingDraft } from "../drafts";
import { fairnessSection } from "../examFormat";
import { taskInstructions, type WritePromptOptions } from "../prompts";
import { askWriterOnce, optional, replyItemsById } from "./asks";
import { mapFaultsToUnits, proofreadUnits } from "./proof";
import { solveAndReview, type SolveReview } from "./review";
import type { StageReport } from "./types";
import {
  copyDraft,
  hostOf,
  hostShow,
  keepsTask,
  locateUnit,
  normaliseUnitId,
  normaliseUnitValue,
  proofUnits,
  questionAt,
  questionsAt,
  setUnit,
  solverItems,
  unitValue,
  type UnitLocation,
} from "./units";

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
  return optional(() => refill(asker, settings, { section, options, draft, dropped, faults }), new Map());
}

interface RefillInput {
  section: SetSection;
  options: WritePromptOptions;
  draft: SectionDraft;
  dropped: readonly string[];
  faults: ReadonlyMap<string, readonly string[]>;
}

async function refill(asker: Asker, settings: AiSettings, { section, options, draft, dropped, faults }: RefillInput): Promise<Map<string, unknown>> {
  const module = options.module ?? "router";
  const reply = await askWriterOnce(asker, settings, refillPrompt(section, options, draft, dropped, faults));
  const items = replyItemsById(reply, normaliseUnitId);
  const copy = copyDraft(draft);
  const placed: { id: string; location: UnitLocation }[] = [];
  for (const id of dropped) {
    const location = locateUnit(section, copy, id);
    const item = items.get(id);
    if (!location || !item) continue;
    setUnit(copy, location, normaliseUnitValue(location, item));
    if (keepsTask(draft, copy, location)) placed.push({ id, location });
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
