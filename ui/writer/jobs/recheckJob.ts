// The recheck job: the second AI checks saved sets again and their reports
// are rewritten. The old reports stay until the new ones are written at the end.
import type { JobContext } from "../../ai/jobStore";
import { verifierSettings, type AiSettings } from "../../ai/settings";
import { makeAsker, type Asker } from "../asker";
import { measureSets } from "../draftMeasures";
import type { ModuleDraft } from "../drafts";
import type { Measure } from "../measureTypes";
import type { SectionReport } from "../prompts";
import { runSecondChecks } from "../secondChecks";
import { buildVerificationReport, checkerFailedReason, type VerificationReport } from "../verificationReport";
import { isCancellation, stopIfCancelled, zeroCountReport } from "./jobHelpers";
import type { SavedSetsJobInput, WriterJobResult } from "./jobTypes";
import { inWriterOrder } from "./sectionOrder";
import { lacksAudio, loadSavedSets, writeSetReport, type LoadedSet } from "./savedSets";
import { setsToDrafts } from "./setsToDrafts";

interface Rechecked {
  sets: LoadedSet[];
  record: VerificationReport;
}

/** The second AI's Measures of every module, tagged with it, or why there are none. */
async function checkModules(
  asker: Asker,
  checker: AiSettings,
  drafts: readonly ModuleDraft[],
  signal: AbortSignal,
): Promise<{ measures: Measure[]; waiting: string | null }> {
  const measures: Measure[] = [];
  for (const draft of drafts) {
    stopIfCancelled(signal);
    const result = await runSecondChecks((system, prompt) => asker.ask(checker, system, prompt), draft, isCancellation);
    if ("error" in result) return { measures: [], waiting: checkerFailedReason(result.error) };
    measures.push(...result.measures.map((m) => (draft.module ? { ...m, module: draft.module } : m)));
  }
  return { measures, waiting: null };
}

/**
 * A section's sets in the order of its report's unit lists, the order they
 * were built in: writing's Build a Sentence set (the one with questions)
 * before its email and discussion set. Ids say nothing here: a set may have
 * been stored by an earlier run and reused.
 */
function inUnitOrder(sets: LoadedSet[]): LoadedSet[] {
  const hasQuestions = (s: LoadedSet) => s.set.passages.some((p) => p.groups.some((g) => g.questions.length > 0));
  return [...sets.filter(hasQuestions), ...sets.filter((s) => !hasQuestions(s))];
}

async function recheckSection(
  input: SavedSetsJobInput,
  context: JobContext,
  asker: Asker,
  section: string,
  sets: LoadedSet[],
): Promise<{ rechecked: Rechecked; report: SectionReport }> {
  const old = sets[0].report as VerificationReport;
  context.onProgress(section, "second");
  const choice = verifierSettings(input.settings);
  const plain = sets.map((s) => s.set);
  let waiting: string | null = "reason" in choice ? choice.reason : null;
  let measures: Measure[] = [];
  if (!("reason" in choice)) {
    const checked = await checkModules(asker, choice.settings, setsToDrafts(section, plain, old.units), context.signal);
    measures = checked.measures;
    waiting = checked.waiting;
  }
  const checker = "reason" in choice || waiting !== null ? null : choice.name;
  const record = buildVerificationReport({
    section: section as SectionReport["section"],
    measures: [...measureSets(section, plain, old.units), ...measures],
    waiting,
    audioPending: lacksAudio(section, plain),
    edited: false,
    writer: old.writer,
    checker,
    units: old.units,
    rounds: old.rounds,
  });
  const report = zeroCountReport(section, old.writer.provider, checker?.provider ?? "", checker !== null, record);
  context.onProgress(section, "done");
  return { rechecked: { sets, record }, report };
}

export async function runRecheckJob(input: SavedSetsJobInput, context: JobContext): Promise<WriterJobResult> {
  const asker = makeAsker({ id: context.job, signal: context.signal });
  const loaded = await loadSavedSets(input.tests);
  const reports: SectionReport[] = [];
  const rewrites: Rechecked[] = [];
  for (const section of inWriterOrder(loaded.map((s) => s.kind))) {
    const sets = inUnitOrder(loaded.filter((s) => s.kind === section && s.report !== null));
    if (sets.length === 0) continue;
    const { rechecked, report } = await recheckSection(input, context, asker, section, sets);
    rewrites.push(rechecked);
    reports.push(report);
  }
  stopIfCancelled(context.signal);
  context.onSaving();
  for (const { sets, record } of rewrites) {
    for (const s of sets) await writeSetReport(s.id, record);
  }
  return { reports, result: { examId: null, testIds: input.tests.map((t) => t.id) } };
}
