// The generation job: the trend brief, the module pipeline with a checkpoint
// after every finished part, then the sets saved with their generation record
// and grouped into an exam. A set the validator refuses is left out with a
// note; only a failed database write removes what this run stored and keeps
// the checkpoint, so "이어 만들기" goes straight back to saving.
import type { JobContext } from "../../ai/jobStore";
import type { AiSettings } from "../../ai/settings";
import { createExam, findExamForSets } from "../../data/exams";
import { deleteSet, findSetByContent, saveSet } from "../../data/sets";
import {
  clearGenerationCheckpoint,
  collectReferenceText,
  loadGenerationCheckpoint,
  saveGenerationCheckpoint,
  saveSetGeneration,
} from "../../data/writerRecords";
import { errorText } from "../../common/errorText";
import { isPlainObject, type PracticeSet } from "../../model/set";
import { validatePracticeSet } from "../../model/validate";
import { generateSections, type GeneratedSections } from "../pipeline/generate";
import type { GenerationPart, GenerationProgress } from "../pipeline/types";
import { verificationLine, type SectionReport } from "../prompts";
import type { VerificationReport } from "../verificationReport";
import { stopIfCancelled } from "./jobHelpers";
import type { GenerationJobInput, WriterJobResult } from "./jobTypes";
import { inWriterOrder, spokenSections } from "./sectionOrder";
import { refreshTrendBrief, trendSection } from "./trendBrief";

/** What a generation was asked for; stored with its checkpoint. */
export interface GenerationRequest {
  sections: string[];
  topics: string;
  useRefs: boolean;
  speech: boolean;
  /** When the generation first started (ISO 8601); the set titles carry it, so a resumed save builds the same sets. */
  startedAt?: string;
}

export interface VerificationLine {
  section: string;
  checker: string;
  cross: boolean;
  line: string;
}

/** The generation record's options of every saved set. */
export interface GenerationOptions {
  exam: "toefl";
  sections: string[];
  references: boolean;
  trendCheckedAt: string | null;
  record: VerificationReport | null;
  verification: VerificationLine[];
}

const referenceLimit = 40_000;
const savedInPlaceOfTopic = "(AI가 고름)";

export function generationRequest(input: Pick<GenerationJobInput, "sections" | "topics" | "useRefs" | "geminiKey">): GenerationRequest {
  const sections = inWriterOrder(input.sections);
  return {
    sections,
    topics: input.topics.trim(),
    useRefs: input.useRefs,
    speech: input.geminiKey && sections.some((s) => spokenSections.includes(s)),
    startedAt: new Date().toISOString(),
  };
}

/** A stored request read back, or null when it is not one. */
export function readGenerationRequest(value: unknown): GenerationRequest | null {
  if (!isPlainObject(value) || !Array.isArray(value.sections)) return null;
  const sections = inWriterOrder(value.sections.filter((s): s is string => typeof s === "string"));
  if (sections.length === 0) return null;
  return {
    sections,
    topics: typeof value.topics === "string" ? value.topics.trim() : "",
    useRefs: value.useRefs === true,
    speech: value.speech === true,
    ...(typeof value.startedAt === "string" && !Number.isNaN(Date.parse(value.startedAt)) ? { startedAt: value.startedAt } : {}),
  };
}

interface Resumable {
  request: GenerationRequest;
  progress: GenerationProgress;
  updatedAt: string;
}

/** The stored checkpoint when it holds a readable request and a list of parts; the screens offer "이어 만들기" for it. */
export async function loadResumableGeneration(): Promise<Resumable | null> {
  const checkpoint = await loadGenerationCheckpoint<unknown, unknown>();
  const request = checkpoint ? readGenerationRequest(checkpoint.request) : null;
  const progress = checkpoint?.progress;
  if (!checkpoint || !request || !isPlainObject(progress) || !Array.isArray(progress.parts)) return null;
  return { request, progress: { parts: progress.parts as GenerationPart[] }, updatedAt: checkpoint.updatedAt };
}

function reportOf(reports: readonly SectionReport[], test: PracticeSet): SectionReport | undefined {
  return reports.find((r) => r.section === test.kind);
}

function optionsFor(request: GenerationRequest, report: SectionReport | undefined, trendCheckedAt: string | null): GenerationOptions {
  return {
    exam: "toefl",
    sections: request.sections,
    references: request.useRefs,
    trendCheckedAt,
    record: report?.record ?? null,
    verification: report ? [{ section: report.section, checker: report.checker, cross: report.cross, line: verificationLine(report) }] : [],
  };
}

interface ValidatedSets {
  sets: PracticeSet[];
  reports: SectionReport[];
}

/**
 * The built sets as the library stores them. A set the validator refuses is
 * left out, and its title and the validator's text join its section's notes.
 */
function validatedSets(generated: GeneratedSections): ValidatedSets {
  const sets: PracticeSet[] = [];
  const refused = new Map<string, string[]>();
  for (const test of generated.tests) {
    const checked = validatePracticeSet(test);
    if (checked.test) sets.push(checked.test);
    else refused.set(test.kind, [...(refused.get(test.kind) ?? []), `${test.title}: ${checked.errors.join(" ")}`]);
  }
  const reports = generated.reports.map((r) => (refused.has(r.section) ? { ...r, notes: [...r.notes, ...(refused.get(r.section) ?? [])] } : r));
  return { sets, reports };
}

function examTitle(now: Date): string {
  return `TOEFL 모의고사 ${now.toISOString().slice(0, 16).replace("T", " ")}`;
}

function saveFailure(error: unknown, saved: number, undeleted: number): Error {
  let text = `만든 세트를 저장하지 못했습니다: ${errorText(error)}`;
  if (saved > 0) {
    text +=
      undeleted > 0
        ? ` 먼저 저장된 세트 ${undeleted}개를 지우지 못했습니다. 라이브러리에서 직접 지워 주십시오.`
        : ` 먼저 저장된 세트 ${saved}개는 지웠습니다.`;
  }
  return new Error(`${text} 만든 문항은 남아 있어 '이어 만들기'로 다시 저장할 수 있습니다.`);
}

/**
 * Stores the sets with their records, groups several into an exam and
 * clears the checkpoint. A set already in the library (stored by a run that
 * stopped while saving) is reused and never removed by the rollback.
 */
export async function saveGeneratedSets(
  request: GenerationRequest,
  settings: AiSettings,
  generated: GeneratedSections,
  trendCheckedAt: string | null,
): Promise<WriterJobResult["result"]> {
  const { sets } = validatedSets(generated);
  const stored: number[] = [];
  try {
    const members = [];
    for (const [ord, set] of sets.entries()) {
      let testId = await findSetByContent(set);
      if (testId === null) {
        testId = await saveSet(set, "ai");
        stored.push(testId);
      }
      members.push({ testId, skill: set.kind, ord });
      await saveSetGeneration(testId, {
        topic: request.topics || savedInPlaceOfTopic,
        band: 0,
        provider: settings.provider,
        model: settings.models[settings.provider] ?? "",
        options: optionsFor(request, reportOf(generated.reports, set), trendCheckedAt),
      });
    }
    const testIds = members.map((m) => m.testId);
    let examId: number | null = null;
    if (members.length > 1) examId = (await findExamForSets(testIds)) ?? (await createExam(examTitle(new Date()), null, members));
    await clearGenerationCheckpoint();
    return { examId, testIds };
  } catch (error) {
    let undeleted = 0;
    for (const id of stored) await deleteSet(id).catch(() => (undeleted += 1));
    throw saveFailure(error, stored.length, undeleted);
  }
}

export async function runGenerationJob(input: GenerationJobInput, context: JobContext): Promise<WriterJobResult> {
  const { job, signal } = context;
  const resumed = input.resume ? await loadResumableGeneration() : null;
  const request = resumed?.request ?? generationRequest(input);
  if (!resumed) await clearGenerationCheckpoint();
  const references = request.useRefs ? await collectReferenceText(referenceLimit) : "";
  stopIfCancelled(signal);
  const trend = await refreshTrendBrief(input.settings, false, { job, signal });
  stopIfCancelled(signal);
  const generated = await generateSections(
    input.settings,
    { sections: request.sections, topics: request.topics, references, speech: request.speech, trend: trendSection(trend), startedAt: request.startedAt },
    context.onProgress,
    { job, signal, resume: resumed?.progress ?? null, onCheckpoint: (parts) => saveGenerationCheckpoint(request, { parts }) },
  );
  stopIfCancelled(signal);
  context.onSaving();
  const { reports } = validatedSets(generated);
  const result = await saveGeneratedSets(request, input.settings, { ...generated, reports }, trend?.checkedAt ?? null);
  return { reports, result };
}
