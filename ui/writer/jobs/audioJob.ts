// The audio job: speech for the passages of saved listening and speaking sets
// that have none yet. A passage that fails stays without audio and its report
// keeps the audio reason.
import type { JobContext } from "../../ai/jobStore";
import { synthesizeSpeech } from "../../ai/speech";
import { setPassageAudio } from "../../data/writerRecords";
import type { SetPassage } from "../../model/set";
import { scriptToTurns } from "../converters";
import { sectionDraftOf } from "../draftMeasures";
import type { SetUnit } from "../drafts";
import { audioPlanFor, pickVoices, type AudioPlan, type PassageScript } from "../pipeline/passageAudio";
import type { SectionReport } from "../prompts";
import { restateVerificationReport, type VerificationReport } from "../verificationReport";
import { isCancellation, stopIfCancelled, zeroCountReport } from "./jobHelpers";
import type { SavedSetsJobInput, WriterJobResult } from "./jobTypes";
import { inWriterOrder, spokenSections } from "./sectionOrder";
import { writeSetReport, type LoadedSet } from "./savedSets";
import { loadSavedSets } from "./savedSets";
import { setsToDrafts } from "./setsToDrafts";

const accent = "american";

/** The script to speak for passage n: a listening unit's own speakers when it has them, else the plan's. */
function scriptFor(passage: SetPassage, unit: SetUnit | undefined, plan: AudioPlan | null, n: number): PassageScript | null {
  if (unit?.speakers && passage.body !== undefined && unit.task !== "repeat" && unit.task !== "interview") {
    const speakers = Object.fromEntries(Object.entries(unit.speakers).map(([id, s]) => [id, { ...s, accent }]));
    return { turns: scriptToTurns(passage.body, unit.speakers).map((t) => ({ speaker: t.speaker, text: t.text })), speakers };
  }
  return plan ? plan.voicesFor(n) : null;
}

function planFor(loaded: LoadedSet, units: readonly SetUnit[]): AudioPlan | null {
  const first = setsToDrafts(loaded.kind, [loaded.set], [units])[0];
  if (!first) return null;
  return audioPlanFor({ section: loaded.kind, ...(first.module ? { module: first.module } : {}) }, sectionDraftOf(first));
}

/** Makes the missing audio of one set; the number of passages that failed. */
async function fillSet(loaded: LoadedSet, report: VerificationReport, ttsModel: string, signal: AbortSignal): Promise<number> {
  const units = report.units[0] ?? [];
  const plan = planFor(loaded, units);
  let failed = 0;
  for (const [n, passage] of loaded.set.passages.entries()) {
    if (passage.audio) continue;
    stopIfCancelled(signal);
    const script = scriptFor(passage, units[n], plan, n);
    try {
      if (!script) throw new Error("no script");
      const reply = await synthesizeSpeech(ttsModel, script.turns, pickVoices(script.speakers));
      await setPassageAudio(loaded.id, n, reply.name);
      passage.audio = reply.name;
    } catch (error) {
      if (isCancellation(error)) throw error;
      failed += 1;
    }
  }
  return failed;
}

function withAudioPending(report: VerificationReport, pending: boolean): VerificationReport {
  const { audioPending: _dropped, ...rest } = report;
  return restateVerificationReport(pending ? { ...rest, audioPending: true } : rest);
}

export async function runAudioJob(input: SavedSetsJobInput, context: JobContext): Promise<WriterJobResult> {
  const loaded = await loadSavedSets(input.tests);
  const reports: SectionReport[] = [];
  for (const section of inWriterOrder(loaded.map((s) => s.kind).filter((k) => spokenSections.includes(k)))) {
    for (const set of loaded.filter((s) => s.kind === section && s.report !== null)) {
      const old = set.report as VerificationReport;
      context.onProgress(section, "audio");
      const failed = await fillSet(set, old, input.settings.ttsModel, context.signal);
      const record = withAudioPending(old, failed > 0);
      await writeSetReport(set.id, record);
      reports.push(zeroCountReport(section, old.writer.provider, old.checker?.provider ?? "", old.checker !== null, record));
      context.onProgress(section, "done");
    }
  }
  context.onSaving();
  return { reports, result: { examId: null, testIds: input.tests.map((t) => t.id) } };
}
