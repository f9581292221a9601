// Canned answers of a well-behaved writer and checker for the fixture drafts:
// every module is written as its fixture, proofread without faults, solved
// with its own keys and passed by the second AI. Each answer holds only what
// its ask's reply format shows. Pure, so the page's benchmarks can write the
// same answers for the stand-ins.
import { defaultAiSettings, type AiSettings } from "../../ai/settings";
import { trendPrompt, trendSystem } from "../../writer/jobs/trendBrief";
import type { ModuleDraft } from "../../writer/drafts";
import { difficultyMix, splitDifficulty, type ModuleId } from "../../writer/examFormat";
import { listeningLowerDraft, listeningRouterDraft, listeningUpperDraft } from "../../writer/fixtures/listeningDrafts";
import { readingLowerDraft, readingRouterDraft, readingUpperDraft } from "../../writer/fixtures/readingDrafts";
import { speakingDraft, writingDraft } from "../../writer/fixtures/taskDrafts";
import {
  editorPrompt,
  editorSystem,
  proofreaderPrompt,
  proofreaderSystem,
  replyFormats,
  solverPrompt,
  solverSystem,
  writePrompt,
  writerSystem,
} from "../../writer/prompts";
import {
  blindSolvePrompt,
  blindSolverSystem,
  optionsOnlyPrompt,
  optionsOnlySystem,
  reviewerPrompt,
  reviewerSystem,
  secondCheckItems,
  type SecondCheckItem,
} from "../../writer/secondChecks";
import { questionType } from "../../writer/textHelpers";
import { literalText, promptFormat } from "./literalReplies";

/** The system text of each role the stand-ins answer. */
export const writerRoles = {
  writer: writerSystem,
  proofreader: proofreaderSystem,
  solver: solverSystem,
  editor: editorSystem,
  blindSolver: blindSolverSystem,
  optionsOnly: optionsOnlySystem,
  reviewer: reviewerSystem,
  trend: trendSystem,
} as const;

/**
 * Settings that write with Claude Code and check with Codex CLI (another
 * company's AI), both found on the stand-ins' PATH.
 */
export function crossCheckedSettings(): AiSettings {
  return { ...defaultAiSettings(), provider: "claude-cli", verifier: { provider: "codex-cli", model: "" } };
}

export interface ReplyRule {
  tool?: "claude" | "codex";
  role?: string;
  module?: string;
  firstLine?: string;
  contains?: string;
  text: string;
}

/** Every module the writer makes, as the generation plans it. */
export const fixtureModules: ModuleDraft[] = [
  { section: "reading", module: "router", reading: readingRouterDraft },
  { section: "reading", module: "lower", reading: readingLowerDraft },
  { section: "reading", module: "upper", reading: readingUpperDraft },
  { section: "listening", module: "router", listening: listeningRouterDraft },
  { section: "listening", module: "lower", listening: listeningLowerDraft },
  { section: "listening", module: "upper", listening: listeningUpperDraft },
  { section: "writing", writing: writingDraft },
  { section: "speaking", speaking: speakingDraft },
];

/** The first line of the write ask of a module: the stand-in's name for the module. */
export function moduleLine(draft: Pick<ModuleDraft, "section" | "module">): string {
  return writePrompt(draft.section, { module: draft.module }).split("\n", 1)[0];
}

function writerReply(draft: ModuleDraft): unknown {
  switch (draft.section) {
    case "reading":
      return draft.reading;
    case "listening":
      return { items: draft.listening };
    case "writing":
      return draft.writing;
    case "speaking":
      return draft.speaking;
  }
}

const checkerTypes: Record<ReturnType<typeof questionType>, string> = {
  vocabulary: "vocabulary in context",
  negative: "negative factual",
  purpose: "author's or speaker's purpose",
  relation: "relationship between paragraphs",
  main: "main idea",
  next: "next action",
  inference: "inference",
  detail: "factual detail",
};

/** Tiers in the module's own mix, so the checker's difficulty count passes. */
function tiersFor(module: ModuleId | undefined, count: number): string[] {
  if (!module) return Array<string>(count).fill("middle");
  const split = splitDifficulty(count, difficultyMix[module]);
  return [...Array<string>(split.easy).fill("easy"), ...Array<string>(split.mid).fill("middle"), ...Array<string>(split.hard).fill("hard")];
}

function blindSolveReply(draft: ModuleDraft, items: readonly SecondCheckItem[]): unknown {
  const tiers = tiersFor(draft.module, items.filter((i) => i.kind === "mcq").length);
  let mcq = 0;
  return {
    items: items.map((item) =>
      item.kind === "build"
        ? { id: item.id, answer: item.key, unsure: false }
        : { id: item.id, answer: item.key, unsure: false, type: checkerTypes[questionType(item.prompt)], tier: tiers[mcq++] },
    ),
  };
}

/** The reply format each role's prompt shows. */
const formats = {
  solver: promptFormat(solverPrompt([])),
  editor: promptFormat(editorPrompt([], {}, [])),
  proofreader: promptFormat(proofreaderPrompt([])),
  blindSolver: promptFormat(blindSolvePrompt([])),
  optionsOnly: promptFormat(optionsOnlyPrompt([])),
  reviewer: promptFormat(reviewerPrompt(fixtureModules[6])),
  trend: promptFormat(trendPrompt([])),
};

/**
 * Replies for a module written as `written` of which the pipeline keeps
 * `kept` (the same unless it drops units): the writer writes it, the blind
 * solver answers every key (unsure of the ids given) and the second AI solves
 * what is kept.
 */
export function moduleReplies(written: ModuleDraft, kept: ModuleDraft = written, unsure: readonly string[] = []): ReplyRule[] {
  const module = moduleLine(written);
  const answers = Object.fromEntries(secondCheckItems(written).map((item) => [item.id, item.key]));
  return [
    { role: "writer", firstLine: module, text: literalText(writerReply(written), replyFormats[written.section]) },
    { role: "solver", module, text: literalText({ answers, unsure }, formats.solver) },
    { role: "blindSolver", module, text: literalText(blindSolveReply(kept, secondCheckItems(kept)), formats.blindSolver) },
  ];
}

export const cannedTrendReply = {
  summary: "공식 페이지는 2026년 개편 형식을 그대로 안내합니다.",
  trends: ["짧은 실생활 지문이 늘었습니다."],
  changes: [],
  mismatch: [],
};

/** Replies for every ask of a clean run over the fixture modules. */
export function cannedReplies(): ReplyRule[] {
  return [
    ...fixtureModules.map((draft) => moduleReplies(draft)).flat(),
    { role: "proofreader", text: literalText({ faults: [] }, formats.proofreader) },
    { role: "editor", text: literalText({ decisions: [] }, formats.editor) },
    { role: "solver", text: literalText({ answers: {}, unsure: [] }, formats.solver) },
    { role: "blindSolver", text: literalText({ items: [] }, formats.blindSolver) },
    { role: "optionsOnly", text: literalText({ items: [] }, formats.optionsOnly) },
    { role: "reviewer", text: literalText({ faults: [] }, formats.reviewer) },
    { role: "trend", text: literalText(cannedTrendReply, formats.trend) },
    { role: "writer", text: JSON.stringify({ items: [] }) },
  ];
}
