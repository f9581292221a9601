// One module from first draft to checked result, and its remake when the
// first result still misses criteria.
import type { AiSettings, VerifierChoice } from "../../ai/settings";
import type { Asker } from "../asker";
import { measureDraft, type SectionDraft } from "../draftMeasures";
import { fixesByUnit, type Measure } from "../measures";
import type { WritePromptOptions } from "../prompts";
import { proofModule } from "./proof";
import { refusedUnits, withRefused, type RefusedUnits } from "./refused";
import { repairUnits, secondCheckModule, type SecondCheckOutcome } from "./secondCheck";
import { solveFixRefill } from "./solve";
import type { GenerationCounts, PlannedPart, SharedCheckState, StageReport } from "./types";
import { writeModule } from "./write";

export interface MadeModule {
  draft: SectionDraft;
  /** The last second check. */
  found: SecondCheckOutcome;
  rounds: number;
  counts: GenerationCounts;
  /** Failed format and second-check Measures after the repair. */
  misses: Measure[];
}

function missesOf(part: PlannedPart, draft: SectionDraft, found: SecondCheckOutcome): Measure[] {
  const format = measureDraft(part.section, draft, part.module ?? "router").filter((m) => !m.ok);
  return [...format, ...(found.measures ?? []).filter((m) => !m.ok)];
}

export async function makeModule(
  asker: Asker,
  writer: AiSettings,
  checker: VerifierChoice,
  shared: SharedCheckState,
  part: PlannedPart,
  options: WritePromptOptions,
  stage: StageReport,
): Promise<MadeModule> {
  const { section } = part;
  const written = await writeModule(asker, writer, section, options, stage);
  const proofed = await proofModule(asker, writer, section, options, written, stage);
  let draft = proofed.draft;
  const solved = await solveFixRefill(asker, writer, section, options, draft, proofed, stage);
  let found = await secondCheckModule(asker, checker, shared, part, draft, stage);
  let misses = missesOf(part, draft, found);
  let rounds = 0;
  let repaired: RefusedUnits = { dropped: [], notes: [] };
  if (misses.length > 0) {
    stage("repair");
    draft = await repairUnits(asker, writer, section, options, draft, fixesByUnit(misses));
    repaired = refusedUnits(section, draft);
    rounds = 1;
    found = await secondCheckModule(asker, checker, shared, part, draft, stage);
    misses = missesOf(part, draft, found);
  }
  const proofCounts = { proofed: proofed.proofed, reproofed: proofed.reproofed, unresolved: proofed.unresolved, notes: [...proofed.notes, ...solved.notes] };
  const counts = withRefused({ ...solved, ...proofCounts }, repaired);
  return { draft, found, rounds, counts, misses };
}

/** The module made once more from the start when it still misses criteria; the remake wins a tie. */
export async function makeModuleWithRemake(...args: Parameters<typeof makeModule>): Promise<MadeModule> {
  const stage = args[6];
  const first = await makeModule(...args);
  if (first.misses.length === 0) return first;
  stage("remake");
  const second = await makeModule(...args);
  const kept = second.misses.length <= first.misses.length ? second : first;
  return { ...kept, rounds: 2 };
}
