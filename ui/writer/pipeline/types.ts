// The records of the module pipeline: a planned part, a finished part (also
// the checkpoint entry), its counts, the stages it reports, and the request
// and job that a generation run is given.
import type { SetSection } from "../../model/set";
import type { SectionDraft } from "../draftMeasures";
import type { ModuleId } from "../examFormat";
import type { Measure } from "../measureTypes";

export type Stage =
  | "write"
  | "check"
  | "rewrite"
  | "proof"
  | "reproof"
  | "solve"
  | "fix"
  | "refill"
  | "second"
  | "repair"
  | "remake"
  | "audio"
  | "done";

export const stageNames: readonly Stage[] = [
  "write",
  "check",
  "rewrite",
  "proof",
  "reproof",
  "solve",
  "fix",
  "refill",
  "second",
  "repair",
  "remake",
  "audio",
  "done",
];

export type StageReport = (stage: Stage) => void;

/** A module of reading or listening, or a whole writing or speaking section. */
export interface PlannedPart {
  section: SetSection;
  module?: ModuleId;
}

/** "reading.router", or the section alone for writing and speaking. */
export function partKey(part: PlannedPart): string {
  return part.module ? `${part.section}.${part.module}` : part.section;
}

export interface GenerationCounts {
  /** Items solved blind. */
  total: number;
  agreed: number;
  flagged: string[];
  rekeyed: number;
  refilled: string[];
  dropped: string[];
  /** Faults of the first proofreading. */
  proofed: number;
  /** Faults of the second proofreading. */
  reproofed: number;
  /** Task units kept with faults. */
  unresolved: string[];
  /** Fix lines and proofreading notes. */
  notes: string[];
}

export function emptyCounts(): GenerationCounts {
  return { total: 0, agreed: 0, flagged: [], rekeyed: 0, refilled: [], dropped: [], proofed: 0, reproofed: 0, unresolved: [], notes: [] };
}

/** A finished part of a run; the checkpoint keeps a list of them. */
export interface GenerationPart {
  section: SetSection;
  module?: ModuleId;
  draft: SectionDraft;
  /** The second check's Measures, or null when it did not run. */
  checked: Measure[] | null;
  /** Why the second check did not run, or null. */
  waiting: string | null;
  /** 0, 1 (repaired) or 2 (remade). */
  rounds: number;
  /** Archived audio name per passage (null for a failed one), or null when no audio was made. */
  audio: (string | null)[] | null;
  counts: GenerationCounts;
}

/** What a checkpoint stores between runs. */
export interface GenerationProgress {
  parts: GenerationPart[];
}

/** What the pipeline is asked to write. */
export interface SectionsRequest {
  sections: readonly string[];
  /** Modules of reading and listening; all three when absent. */
  modules?: readonly ModuleId[];
  topics: string;
  /** The learner's reference text, or "". */
  references: string;
  speech: boolean;
  /** Trend lines for the write prompt. */
  trend: readonly string[];
  /** The generation's first start (ISO 8601), so a resumed run titles its sets as the first one did; now when absent. */
  startedAt?: string;
}

export interface SectionsJob {
  job: string;
  signal: AbortSignal;
  /** The checkpoint of an earlier run, or null. */
  resume?: GenerationProgress | null;
  onCheckpoint: (parts: GenerationPart[]) => void | Promise<void>;
}

export type SectionsProgress = (section: SetSection, stage: Stage) => void;

/** The run's shared state of the second check: once set, later modules skip it with this reason. */
export interface SharedCheckState {
  reason: string | null;
}
