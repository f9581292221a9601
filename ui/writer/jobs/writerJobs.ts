// The set writer's one job store. A job outlives the screen that started it:
// the writer's screens, the library lists and the exam view all watch this
// store, and only one generation, recheck or audio job runs at a time.
import { cancelAiJob, endAiJob } from "../../ai/client";
import { createJobStore, type JobSpec, type JobState } from "../../ai/jobStore";
import type { Stage } from "../pipeline/types";
import type { SectionReport } from "../prompts";
import type { SavedSetsJobInput, WriterJobInput, WriterJobResult, WriterRunners } from "./jobTypes";
import { inWriterOrder, sectionLabel, sectionOrder, spokenSections } from "./sectionOrder";

export { inWriterOrder, sectionLabel } from "./sectionOrder";
export type { GenerationJobInput, SavedSetRef, SavedSetsJobInput, WriterJobInput, WriterJobResult } from "./jobTypes";

/** A stage of the pipeline, or "done" when a section is finished. */
export type WriterStep = Stage;

export const stageLabels: Record<WriterStep, string> = {
  write: "문제 쓰기",
  check: "형식 측정",
  rewrite: "고쳐 쓰기",
  proof: "교정",
  reproof: "고쳐 쓰고 다시 교정",
  solve: "정답 가린 풀이",
  fix: "애매한 문항 검토",
  refill: "뺀 문항 다시 쓰기",
  second: "두 번째 AI 검사",
  repair: "걸린 단위 고쳐 쓰기",
  remake: "모듈 새로 만들기",
  audio: "음성 만들기",
  done: "완료",
};


/** The phases of one section of a generation; audio only where speech is made. */
export function generationPlan(section: string, speech: boolean): WriterStep[][] {
  const plan: WriterStep[][] = [["write"], ["check", "rewrite"], ["proof", "reproof"], ["solve"], ["fix"], ["refill"], ["second"], ["repair", "remake"]];
  if (speech && spokenSections.includes(section)) plan.push(["audio"]);
  return plan;
}

export const recheckPlan: WriterStep[][] = [["second"]];
export const audioPlan: WriterStep[][] = [["audio"]];

/** Whether a generation of these sections makes audio. */
export function requestsSpeech(sections: readonly string[], geminiKey: boolean): boolean {
  return geminiKey && sections.some((s) => spokenSections.includes(s));
}

function isSavedSetsInput(input: WriterJobInput): input is SavedSetsJobInput {
  return input.kind === "recheck" || input.kind === "audio";
}

export function describeWriterJob(input: WriterJobInput): ReturnType<JobSpec<WriterJobInput>["describe"]> {
  if (isSavedSetsInput(input)) {
    const kinds = input.tests.map((t) => t.kind as string);
    if (input.kind === "audio") {
      return { label: "음성 만들기", sections: inWriterOrder(kinds.filter((k) => spokenSections.includes(k))), planOf: () => audioPlan };
    }
    return { label: "검증 다시 하기", sections: inWriterOrder(kinds), planOf: () => recheckPlan };
  }
  const sections = inWriterOrder(input.sections);
  const speech = requestsSpeech(sections, input.geminiKey);
  const label = sections.length === sectionOrder.length ? "TOEFL 모의고사 한 부" : sections.map(sectionLabel).join(" · ");
  return { label, sections, planOf: (section) => generationPlan(section, speech) };
}

export function writerStepText(section: string, step: string): string {
  const stage = Object.hasOwn(stageLabels, step) ? stageLabels[step as WriterStep] : step;
  return `${sectionLabel(section)} · ${stage}`;
}

/** The store's spec; the job bodies load with the first job, so the lists that watch the store stay light. */
export function writerJobSpec(loadRunners: () => Promise<WriterRunners>): JobSpec<WriterJobInput> {
  return {
    describe: describeWriterJob,
    run: async (input, context) => {
      const runners = await loadRunners();
      if (!isSavedSetsInput(input)) return runners.generation(input, context);
      return input.kind === "audio" ? runners.audio(input, context) : runners.recheck(input, context);
    },
    cancel: cancelAiJob,
    end: endAiJob,
    doneStep: "done",
    share: 95,
    stepText: writerStepText,
  };
}

/** The state's reports and result once a writer job is done, typed. */
export function finishedWriterJob(state: JobState): WriterJobResult | null {
  if (state.status !== "done") return null;
  return { reports: (state.reports ?? []) as SectionReport[], result: state.result as WriterJobResult["result"] };
}

export const writerJobs = createJobStore(writerJobSpec(() => import("./runners").then((m) => m.writerRunners)));

/** The writer's job state; re-renders its user on every change. */
export function useWriterJob(): JobState {
  return writerJobs.use();
}
