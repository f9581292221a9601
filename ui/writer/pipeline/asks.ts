// Small pieces every stage of the pipeline shares: telling a cancellation from
// other failures, the writer's one ask, and the normaliser of each section.
import type { SetSection } from "../../model/set";
import { cancelledText, errorText } from "../../ai/client";
import type { AiSettings } from "../../ai/settings";
import { parseAiJson } from "../aiJson";
import type { Asker } from "../asker";
import type { SectionDraft } from "../draftMeasures";
import { writerSystem } from "../prompts";
import { normalizeListeningDraft, normalizeReadingDraft, normalizeSpeakingDraft, normalizeWritingDraft } from "../replies";

export function isCancelled(error: unknown): boolean {
  return errorText(error) === cancelledText;
}

/**
 * Runs an optional improvement: a failure other than a cancellation gives
 * `fallback`; a cancellation goes on to the caller.
 */
export async function optional<T>(work: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await work();
  } catch (error) {
    if (isCancelled(error)) throw error;
    return fallback;
  }
}

/** One ask of the writer as item writer, parsed once (no repeated ask). */
export async function askWriterOnce(asker: Asker, settings: AiSettings, prompt: string): Promise<unknown> {
  return parseAiJson(await asker.ask(settings, writerSystem, prompt));
}

export function normaliseSectionDraft(section: SetSection, reply: unknown): SectionDraft {
  switch (section) {
    case "reading":
      return normalizeReadingDraft(reply);
    case "listening":
      return normalizeListeningDraft(reply);
    case "writing":
      return normalizeWritingDraft(reply);
    case "speaking":
      return normalizeSpeakingDraft(reply);
  }
}

/** The reply's "items" objects by normalised id; the first item of an id wins. */
export function replyItemsById(reply: unknown, normalise: (id: unknown) => string): Map<string, Record<string, unknown>> {
  const byId = new Map<string, Record<string, unknown>>();
  const items = reply !== null && typeof reply === "object" && !Array.isArray(reply) ? (reply as Record<string, unknown>).items : undefined;
  if (!Array.isArray(items)) return byId;
  for (const item of items) {
    if (item === null || typeof item !== "object" || Array.isArray(item)) continue;
    const id = normalise((item as Record<string, unknown>).id);
    if (id !== "" && !byId.has(id)) byId.set(id, item as Record<string, unknown>);
  }
  return byId;
}
