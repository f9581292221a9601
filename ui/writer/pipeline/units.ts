// Units of a module draft as the pipeline addresses them: ids read from AI
// replies, where an id sits in a draft, reading and replacing a unit, and the
// show texts that the proofreader, the blind solver and the item editor see.
import { isPlainObject, type SetSection } from "../../model/set";
import { listeningScript, replySentence, shuffleChunks } from "../builders";
import type { SectionDraft } from "../draftMeasures";
import type {
  BuildItem,
  DraftQuestion,
  ListeningItem,
  ModuleDraft,
  ReadingDraft,
  SpeakingDraft,
  WritingDraft,
} from "../drafts";
import { keyIndex, optionLetters, type ModuleId } from "../examFormat";
import type { KeyedItem, ShownItem } from "../prompts";
import {
  normalizeListeningDraft,
  normalizeQuestion,
  normalizeReadingDraft,
  normalizeSpeakingDraft,
  normalizeWritingDraft,
} from "../replies";
import { unitIds } from "../secondChecks";

/** Units that are never dropped: a section cannot do without them. */
export const taskUnitKinds = ["email", "discussion", "repeat", "interview"] as const;
export type TaskUnitKind = (typeof taskUnitKinds)[number];

export type TextKind = "cword" | "daily" | "academic" | "listening";
export type QuestionHostKind = "daily" | "academic" | "listening";

export type UnitLocation =
  | { kind: TextKind; index: number }
  | { kind: "mcq"; host: QuestionHostKind; hostIndex: number; question: number }
  | { kind: "build"; index: number }
  | { kind: TaskUnitKind };

/** An id as read from an AI reply: trimmed, upper-cased, no leading "#", no white space. */
export function normaliseUnitId(raw: unknown): string {
  if (typeof raw !== "string") return "";
  return raw.trim().toUpperCase().replace(/^#+/, "").replace(/\s+/g, "");
}

/** The text or item id of a question id (D2 of D2.3), or null for any other id. */
export function hostOf(id: string): string | null {
  return /^([DAL]\d+)\.\d+$/.exec(id)?.[1] ?? null;
}

export function isTaskUnit(id: string): boolean {
  return (taskUnitKinds as readonly string[]).includes(id.toLowerCase());
}

const letterKinds: Record<SetSection, Record<string, TextKind | "build">> = {
  reading: { C: "cword", D: "daily", A: "academic" },
  listening: { L: "listening" },
  writing: { W: "build" },
  speaking: {},
};

const namedUnits: Record<SetSection, readonly TaskUnitKind[]> = {
  reading: [],
  listening: [],
  writing: ["email", "discussion"],
  speaking: ["repeat", "interview"],
};

function reading(draft: SectionDraft): ReadingDraft {
  return draft as ReadingDraft;
}

function listening(draft: SectionDraft): ListeningItem[] {
  return draft as ListeningItem[];
}

function writing(draft: SectionDraft): WritingDraft {
  return draft as WritingDraft;
}

function speaking(draft: SectionDraft): SpeakingDraft {
  return draft as SpeakingDraft;
}

function textList(draft: SectionDraft, kind: TextKind): unknown[] {
  switch (kind) {
    case "cword":
      return reading(draft).completeWords;
    case "daily":
      return reading(draft).daily;
    case "academic":
      return reading(draft).academic;
    case "listening":
      return listening(draft);
  }
}

function hostText(draft: SectionDraft, host: QuestionHostKind, index: number): { questions: DraftQuestion[] } {
  return textList(draft, host)[index] as { questions: DraftQuestion[] };
}

/** Where an id sits in a draft, or null when it names nothing there. */
export function locateUnit(section: SetSection, draft: SectionDraft, id: string): UnitLocation | null {
  const named = namedUnits[section].find((kind) => kind.toUpperCase() === id);
  if (named) return { kind: named };
  const match = /^([A-Z])([1-9]\d*)(?:\.([1-9]\d*))?$/.exec(id);
  if (!match) return null;
  const kind = Object.hasOwn(letterKinds[section], match[1]) ? letterKinds[section][match[1]] : undefined;
  if (!kind) return null;
  const index = Number(match[2]) - 1;
  if (kind === "build") {
    const inRange = index >= 0 && index < writing(draft).build.length;
    return inRange && match[3] === undefined ? { kind, index } : null;
  }
  if (index < 0 || index >= textList(draft, kind).length) return null;
  if (match[3] === undefined) return { kind, index };
  if (kind === "cword") return null;
  const question = Number(match[3]) - 1;
  const questions = hostText(draft, kind, index).questions;
  return question >= 0 && question < questions.length ? { kind: "mcq", host: kind, hostIndex: index, question } : null;
}

// ---- reading and replacing --------------------------------------------------------

function questionValue(question: DraftQuestion): Record<string, unknown> {
  return { prompt: question.prompt, options: question.options, answer: question.answer, ...(question.type ? { type: question.type } : {}) };
}

function withQuestionValues<T extends { questions: DraftQuestion[] }>(text: T): Record<string, unknown> {
  return { ...text, questions: text.questions.map(questionValue) };
}

/** The unit's current value, as the writer sees it in a rewrite prompt. */
export function readUnit(draft: SectionDraft, location: UnitLocation): unknown {
  switch (location.kind) {
    case "mcq": {
      const q = hostText(draft, location.host, location.hostIndex).questions[location.question];
      return { prompt: q.prompt, options: q.options, answer: q.answer };
    }
    case "cword":
      return { ...reading(draft).completeWords[location.index] };
    case "daily":
    case "academic":
    case "listening":
      return withQuestionValues(textList(draft, location.kind)[location.index] as { questions: DraftQuestion[] });
    case "build":
      return { ...writing(draft).build[location.index] };
    case "email":
      return { ...writing(draft).email };
    case "discussion":
      return { ...writing(draft).discussion };
    case "repeat":
      return { ...speaking(draft).repeat };
    case "interview":
      return { ...speaking(draft).interview };
  }
}

/** The unit's stored value itself (not a copy). */
export function unitValue(draft: SectionDraft, location: UnitLocation): unknown {
  switch (location.kind) {
    case "mcq":
      return hostText(draft, location.host, location.hostIndex).questions[location.question];
    case "cword":
    case "daily":
    case "academic":
    case "listening":
      return textList(draft, location.kind)[location.index];
    case "build":
      return writing(draft).build[location.index];
    case "email":
    case "discussion":
      return writing(draft)[location.kind];
    case "repeat":
    case "interview":
      return speaking(draft)[location.kind];
  }
}

/** Whether the unit at the place has the same listening task in both drafts; a set orders its listening items by task. */
export function keepsTask(before: SectionDraft, after: SectionDraft, location: UnitLocation): boolean {
  if (location.kind !== "listening") return true;
  return listening(before)[location.index]?.task === listening(after)[location.index]?.task;
}

/** The list that holds the unit and its place in it; tasks sit in no list. */
export function unitSlot(draft: SectionDraft, location: UnitLocation): { list: unknown[]; index: number } | null {
  switch (location.kind) {
    case "mcq":
      return { list: hostText(draft, location.host, location.hostIndex).questions, index: location.question };
    case "cword":
    case "daily":
    case "academic":
    case "listening":
      return { list: textList(draft, location.kind), index: location.index };
    case "build":
      return { list: writing(draft).build, index: location.index };
    default:
      return null;
  }
}

/** Drafts keep no ids on their questions; replies name them. */
function withoutIds(questions: DraftQuestion[]): DraftQuestion[] {
  return questions.map((q) => ({ ...q, id: "" }));
}

function normalisedText(kind: TextKind, reply: Record<string, unknown>): unknown {
  switch (kind) {
    case "cword":
      return normalizeReadingDraft({ completeWords: [reply] }).completeWords[0];
    case "daily": {
      const text = normalizeReadingDraft({ daily: [reply] }).daily[0];
      return { ...text, questions: withoutIds(text.questions) };
    }
    case "academic": {
      const text = normalizeReadingDraft({ academic: [reply] }).academic[0];
      return { ...text, questions: withoutIds(text.questions) };
    }
    case "listening": {
      const item = normalizeListeningDraft({ items: [reply] })[0];
      return { ...item, questions: withoutIds(item.questions) };
    }
  }
}

/** The reply value normalised into the shape of the unit it replaces. */
export function normaliseUnitValue(location: UnitLocation, reply: Record<string, unknown>): unknown {
  switch (location.kind) {
    case "mcq": {
      const { type: _type, ...question } = normalizeQuestion(reply);
      return { ...question, id: "" };
    }
    case "cword":
    case "daily":
    case "academic":
    case "listening":
      return normalisedText(location.kind, reply);
    case "build":
      return normalizeWritingDraft({ build: [reply] }).build[0];
    case "email":
      return normalizeWritingDraft({ email: reply }).email;
    case "discussion":
      return normalizeWritingDraft({ discussion: reply }).discussion;
    case "repeat":
      return normalizeSpeakingDraft({ repeat: reply }).repeat;
    case "interview":
      return normalizeSpeakingDraft({ interview: reply }).interview;
  }
}

export function copyDraft<D extends SectionDraft>(draft: D): D {
  return structuredClone(draft);
}

/** Puts an already normalised value in place (the draft is changed). */
export function setUnit(draft: SectionDraft, location: UnitLocation, value: unknown): void {
  switch (location.kind) {
    case "mcq": {
      const host = hostText(draft, location.host, location.hostIndex);
      const type = host.questions[location.question].type;
      host.questions[location.question] = { ...(value as DraftQuestion), ...(type ? { type } : {}) };
      return;
    }
    case "cword":
    case "daily":
    case "academic":
    case "listening":
      textList(draft, location.kind)[location.index] = value;
      return;
    case "build":
      writing(draft).build[location.index] = value as BuildItem;
      return;
    case "email":
      writing(draft).email = value as WritingDraft["email"];
      return;
    case "discussion":
      writing(draft).discussion = value as WritingDraft["discussion"];
      return;
    case "repeat":
      speaking(draft).repeat = value as SpeakingDraft["repeat"];
      return;
    case "interview":
      speaking(draft).interview = value as SpeakingDraft["interview"];
      return;
  }
}

/** A copy of the draft with the unit replaced from a reply object; null when the reply is not an object. */
export function replaceUnit<D extends SectionDraft>(draft: D, location: UnitLocation, reply: unknown): D | null {
  if (!isPlainObject(reply)) return null;
  const copy = copyDraft(draft);
  setUnit(copy, location, normaliseUnitValue(location, reply));
  return copy;
}

// ---- show texts ---------------------------------------------------------------------

function questionShow(question: DraftQuestion): string {
  return [`Q: ${question.prompt}`, ...question.options.map((o, i) => `${optionLetters[i] ?? String(i + 1)}. ${o}`)].join("\n");
}

/** The text a question stands on, as shown above it. */
function questionContext(draft: SectionDraft, host: QuestionHostKind, index: number): string {
  if (host === "listening") {
    const item = listening(draft)[index];
    return `Script (${item.task}):\n${listeningScript(item)}`;
  }
  return (textList(draft, host)[index] as { text: string }).text;
}

export function buildItemShow(item: BuildItem, forProofreading: boolean): string {
  const offered = item.distractor ? [...item.chunks, item.distractor] : item.chunks;
  const lines = [`Speaker: ${item.context}`, `Chunks: ${shuffleChunks(offered, item.chunks.length).join(" | ")}`];
  if (forProofreading) {
    lines.push(`Intended reply: ${replySentence(item.chunks)}${item.distractor ? ` (distractor chunk: ${item.distractor})` : ""}`);
  }
  return lines.join("\n");
}

function textShow(draft: SectionDraft, kind: TextKind, index: number): string {
  switch (kind) {
    case "cword": {
      const p = reading(draft).completeWords[index];
      return `Complete the Words paragraph "${p.title}":\n${p.paragraph}`;
    }
    case "daily": {
      const t = reading(draft).daily[index];
      return `Read in Daily Life text${t.genre ? ` (${t.genre})` : ""} "${t.title}":\n${t.text}`;
    }
    case "academic": {
      const a = reading(draft).academic[index];
      return `Academic passage "${a.title}":\n${a.text}`;
    }
    case "listening": {
      const item = listening(draft)[index];
      return `Script (${item.task}) "${item.title}":\n${listeningScript(item)}`;
    }
  }
}

function taskShow(draft: SectionDraft, kind: TaskUnitKind): string {
  switch (kind) {
    case "email": {
      const e = writing(draft).email;
      return ["Write an Email (7 minutes)", `Situation: ${e.situation}`, "The email must:", ...e.tasks.map((t) => `- ${t}`), "Model email (120-170 words):", e.sample].join("\n");
    }
    case "discussion": {
      const d = writing(draft).discussion;
      return [
        "Academic Discussion (10 minutes)",
        `Professor: ${d.professor}`,
        `${d.student1.name}: ${d.student1.post}`,
        `${d.student2.name}: ${d.student2.post}`,
        "Model contribution (120-160 words):",
        d.sample,
      ].join("\n");
    }
    case "repeat": {
      const r = speaking(draft).repeat;
      return [`Listen and Repeat — ${r.setting}`, ...r.sentences.map((s, i) => `${i + 1}. ${s}`)].join("\n");
    }
    case "interview": {
      const v = speaking(draft).interview;
      return [
        `Take an Interview — ${v.intro}`,
        ...v.questions.flatMap((q, i) => [`Q${i + 1}. ${q}`, `Model answer (80-110 words): ${v.samples[i] ?? ""}`]),
      ].join("\n");
    }
  }
}

export interface ShowOptions {
  /** A question's text is shown above it. */
  withText: boolean;
  /** Build items add their intended reply. */
  forProofreading: boolean;
}

/** What a helper role sees of one located unit. */
export function unitShow(draft: SectionDraft, location: UnitLocation, options: ShowOptions): string {
  switch (location.kind) {
    case "mcq": {
      const question = questionShow(hostText(draft, location.host, location.hostIndex).questions[location.question]);
      return options.withText ? `${questionContext(draft, location.host, location.hostIndex)}\n\n${question}` : question;
    }
    case "build":
      return buildItemShow(writing(draft).build[location.index], options.forProofreading);
    case "cword":
    case "daily":
    case "academic":
    case "listening":
      return textShow(draft, location.kind, location.index);
    default:
      return taskShow(draft, location.kind);
  }
}

// ---- unit lists -------------------------------------------------------------------------

export function moduleDraftOf(section: SetSection, draft: SectionDraft, module?: ModuleId): ModuleDraft {
  const tag = module ? { module } : {};
  switch (section) {
    case "reading":
      return { section, ...tag, reading: reading(draft) };
    case "listening":
      return { section, ...tag, listening: listening(draft) };
    case "writing":
      return { section, ...tag, writing: writing(draft) };
    case "speaking":
      return { section, ...tag, speaking: speaking(draft) };
  }
}

/** Every unit id of the draft in order: each text followed by its questions. */
export function draftUnitIds(section: SetSection, draft: SectionDraft): string[] {
  return unitIds(moduleDraftOf(section, draft));
}

/** Texts, items and tasks: the ids that are no question. */
export function topLevelUnitIds(section: SetSection, draft: SectionDraft): string[] {
  return draftUnitIds(section, draft).filter((id) => hostOf(id) === null);
}

/** The proofreader's units: all of the draft, or the listed ones with the questions of listed texts. */
export function proofUnits(section: SetSection, draft: SectionDraft, only?: readonly string[]): ShownItem[] {
  const all = draftUnitIds(section, draft);
  const included = only ? all.filter((id) => only.includes(id) || only.includes(hostOf(id) ?? "")) : all;
  return included.flatMap((id) => {
    const location = locateUnit(section, draft, id);
    if (!location) return [];
    const host = hostOf(id);
    const withText = host === null || !included.includes(host);
    return [{ id, show: unitShow(draft, location, { withText, forProofreading: true }) }];
  });
}

export interface SolverItem extends KeyedItem {
  kind: "mcq" | "build";
}

function mcqSolverItems(section: SetSection, draft: SectionDraft, prefix: string, host: QuestionHostKind): SolverItem[] {
  return (textList(draft, host) as { questions: DraftQuestion[] }[]).flatMap((text, t) =>
    text.questions.map((q, i): SolverItem => {
      const location: UnitLocation = { kind: "mcq", host, hostIndex: t, question: i };
      const key = keyIndex(q.answer);
      return {
        id: `${prefix}${t + 1}.${i + 1}`,
        show: unitShow(draft, location, { withText: true, forProofreading: false }),
        key: key >= 0 ? optionLetters[key] : q.answer,
        kind: "mcq",
      };
    }),
  );
}

/** Every question with its text, or for writing every Build a Sentence item, with its key. */
export function solverItems(section: SetSection, draft: SectionDraft): SolverItem[] {
  switch (section) {
    case "reading":
      return [...mcqSolverItems(section, draft, "D", "daily"), ...mcqSolverItems(section, draft, "A", "academic")];
    case "listening":
      return mcqSolverItems(section, draft, "L", "listening");
    case "writing":
      return writing(draft).build.map((item, i) => ({
        id: `W${i + 1}`,
        show: buildItemShow(item, false),
        key: replySentence(item.chunks),
        kind: "build",
      }));
    case "speaking":
      return [];
  }
}

/** The questions of a located text or item, or none. */
export function questionsAt(draft: SectionDraft, location: UnitLocation): DraftQuestion[] {
  if (location.kind === "daily" || location.kind === "academic" || location.kind === "listening") {
    return hostText(draft, location.kind, location.index).questions;
  }
  return [];
}

export function questionAt(draft: SectionDraft, location: Extract<UnitLocation, { kind: "mcq" }>): DraftQuestion {
  return hostText(draft, location.host, location.hostIndex).questions[location.question];
}

/** The show text of the text a question stands on, as the writer sees it. */
export function hostShow(draft: SectionDraft, location: Extract<UnitLocation, { kind: "mcq" }>): string {
  return textShow(draft, location.host, location.hostIndex);
}
