// Writing one module: the first draft, its format measures, and one rewrite
// when the measures found something to fix.
import type { SetSection } from "../../model/set";
import type { AiSettings } from "../../ai/settings";
import { askJson } from "../aiJson";
import type { Asker } from "../asker";
import { itemsInTaskOrder } from "../builders";
import { draftFixes, type SectionDraft } from "../draftMeasures";
import type { ListeningItem } from "../drafts";
import { writePrompt, writerSystem, type WritePromptOptions } from "../prompts";
import { askWriterOnce, normaliseSectionDraft, optional } from "./asks";
import type { StageReport } from "./types";

export interface WrittenModule {
  draft: SectionDraft;
  /** The kept draft's fix lines. */
  notes: string[];
}

/** A written draft as the pipeline keeps it: listening items in task order, as the set stores them, so one unit id names one item in every measure. */
function writtenDraft(section: SetSection, reply: unknown): SectionDraft {
  const draft = normaliseSectionDraft(section, reply);
  return section === "listening" ? itemsInTaskOrder(draft as ListeningItem[]) : draft;
}

export async function writeModule(
  asker: Asker,
  settings: AiSettings,
  section: SetSection,
  options: WritePromptOptions,
  stage: StageReport,
): Promise<WrittenModule> {
  const module = options.module ?? "router";
  stage("write");
  const prompt = writePrompt(section, options);
  const first = await askJson(() => asker.ask(settings, writerSystem, prompt), (reply) => writtenDraft(section, reply));
  stage("check");
  const fixes = draftFixes(section, first, module);
  if (fixes.length === 0) return { draft: first, notes: fixes };
  stage("rewrite");
  const rewrite = await optional(async () => {
    const draft = writtenDraft(section, await askWriterOnce(asker, settings, writePrompt(section, options, fixes)));
    const rewriteFixes = draftFixes(section, draft, module);
    return rewriteFixes.length <= fixes.length ? { draft, notes: rewriteFixes } : null;
  }, null);
  return rewrite ?? { draft: first, notes: fixes };
}
