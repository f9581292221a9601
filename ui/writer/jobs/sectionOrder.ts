// The writer's sections in their fixed order, and their labels.
import type { SetSection } from "../../model/set";
import { writerSections } from "../prompts";

export const sectionOrder: readonly SetSection[] = writerSections.map((s) => s.id);

/** Sections whose sets carry audio. */
export const spokenSections: readonly string[] = ["listening", "speaking"];

/** The given section ids that are writer sections, once each, in writer order. */
export function inWriterOrder(sections: readonly string[]): SetSection[] {
  return sectionOrder.filter((id) => sections.includes(id));
}

export function sectionLabel(section: string): string {
  return writerSections.find((s) => s.id === section)?.label ?? section;
}
