// What the set writer's jobs are given and what they give back.
import type { JobContext } from "../../ai/jobStore";
import type { AiSettings } from "../../ai/settings";
import type { SetSection } from "../../model/set";
import type { SectionReport } from "../prompts";

export interface GenerationJobInput {
  kind?: "generation";
  sections: string[];
  topics: string;
  useRefs: boolean;
  settings: AiSettings;
  /** A Gemini key is stored, so audio can be made. */
  geminiKey: boolean;
  /** Continue from the stored checkpoint (its request wins over this one). */
  resume?: boolean;
}

export interface SavedSetRef {
  id: number;
  kind: SetSection;
}

export interface SavedSetsJobInput {
  kind: "recheck" | "audio";
  tests: SavedSetRef[];
  settings: AiSettings;
}

export type WriterJobInput = GenerationJobInput | SavedSetsJobInput;

export interface WriterJobResult {
  reports: SectionReport[];
  result: { examId: number | null; testIds: number[] };
}

export type WriterRunner<Input> = (input: Input, context: JobContext) => Promise<WriterJobResult>;

export interface WriterRunners {
  generation: WriterRunner<GenerationJobInput>;
  recheck: WriterRunner<SavedSetsJobInput>;
  audio: WriterRunner<SavedSetsJobInput>;
}
