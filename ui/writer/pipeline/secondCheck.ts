// The second AI's check of one module, and the repair of the units that the
// measures or the check failed.
import type { SetSection } from "../../model/set";
import type { AiSettings, VerifierChoice } from "../../ai/settings";
import type { Asker } from "../asker";
import type { SectionDraft } from "../draftMeasures";
import type { Measure } from "../measureTypes";
import type { WritePromptOptions } from "../prompts";
import { runSecondChecks } from "../secondChecks";
import { checkerFailedReason } from "../verificationReport";
import { isCancelled } from "./asks";
import { rewriteUnits } from "./proof";
import type { PlannedPart, SharedCheckState, StageReport } from "./types";
import { moduleDraftOf } from "./units";

export interface SecondCheckOutcome {
  measures: Measure[] | null;
  waiting: string | null;
}

export async function secondCheckModule(
  asker: Asker,
  checker: VerifierChoice,
  shared: SharedCheckState,
  part: PlannedPart,
  draft: SectionDraft,
  stage: StageReport,
): Promise<SecondCheckOutcome> {
  if ("reason" in checker) return { measures: null, waiting: checker.reason };
  if (shared.reason !== null) return { measures: null, waiting: shared.reason };
  stage("second");
  const ask = (system: string, prompt: string) => asker.ask(checker.settings, system, prompt);
  const result = await runSecondChecks(ask, moduleDraftOf(part.section, draft, part.module), isCancelled);
  if ("error" in result) {
    shared.reason = checkerFailedReason(result.error);
    return { measures: null, waiting: shared.reason };
  }
  return { measures: result.measures, waiting: null };
}

/** New versions of the units named in `fixes`, each taken when the draft's fix count does not grow. */
export async function repairUnits(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  draft: SectionDraft,
  fixes: ReadonlyMap<string, readonly string[]>,
): Promise<SectionDraft> {
  return (await rewriteUnits(asker, settings, section, options, draft, fixes)).draft;
}
