// The blind solve of a module's items by the writing AI and the item
// editor's decisions on the items it answered differently or flagged.
import { isPlainObject } from "../../model/set";
import type { AiSettings } from "../../ai/settings";
import { askJson, notJsonText } from "../aiJson";
import type { Asker } from "../asker";
import { keyIndex, optionLetters } from "../examFormat";
import { editorPrompt, editorSystem, solverPrompt, solverSystem } from "../prompts";
import { sentenceForm } from "../secondChecks";
import type { StageReport } from "./types";
import type { SolverItem } from "./units";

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
  if (!isPlainObject(reply)) throw new Error(notJsonText);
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
  if (!isPlainObject(reply)) throw new Error(notJsonText);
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
