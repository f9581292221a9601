// One module from first draft to checked result, and its remake when the
// first result still misses criteria.
import type { AiSettings, VerifierChoice } from "../../ai/settings";
import type { Asker } from "../asker";
import { draftFixes, measureDraft, type SectionDraft } from "../draftMeasures";
import { fixesByUnit, type Measure } from "../measures";
import type { WritePromptOptions } from "../prompts";
import { chainRenumbering, countsAfter, earlierId, type Renumbering } from "./numbering";
import { proofModule, type ProofResult } from "./proof";
import { refusedUnits, withRefused } from "./refused";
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
  let { counts, renumbering } = solved;
  let found = await secondCheckModule(asker, checker, shared, part, draft, stage);
  let misses = missesOf(part, draft, found);
  let rounds = 0;
  if (misses.length > 0) {
    stage("repair");
    draft = await repairUnits(asker, writer, section, options, draft, fixesByUnit(misses));
    // The validator's refusals name the repaired draft; the counts name the draft the solve was given.
    const repaired = refusedUnits(section, draft);
    const solvedNumbering = renumbering;
    counts = withRefused(counts, repaired, (id) => earlierId(solvedNumbering, id));
    renumbering = chainRenumbering(solvedNumbering, repaired.renumbering);
    rounds = 1;
    found = await secondCheckModule(asker, checker, shared, part, draft, stage);
    misses = missesOf(part, draft, found);
  }
  return { draft, found, rounds, counts: moduleCounts(part, draft, proofed, counts, renumbering), misses };
}

/**
 * The module's counts as its set will name them: the fix lines of the draft as
 * it is kept, then the proofreading's and the solve's notes; what was flagged
 * or refilled by its id in the kept draft, a dropped unit by the id it had.
 */
function moduleCounts(part: PlannedPart, draft: SectionDraft, proofed: ProofResult, solved: GenerationCounts, renumbering: Renumbering): GenerationCounts {
  const found: GenerationCounts = {
    ...solved,
    proofed: proofed.proofed,
    reproofed: proofed.reproofed,
    unresolved: proofed.unresolved,
    notes: [...proofed.faultNotes, ...solved.notes],
  };
  const named = countsAfter(found, renumbering);
  return { ...named, notes: [...draftFixes(part.section, draft, part.module ?? "router"), ...named.notes] };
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
