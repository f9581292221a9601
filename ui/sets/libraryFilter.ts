// The library's filter and the texts of its rows: pure functions over the
// rows that listSets returns.
import type { KeyboardEvent } from "react";
import type { SetGenInfo, SetListItem, SetOrigin } from "../data/sets";
import type { SetSection } from "../model/set";
import { isTaskSet } from "../data/format";
import { originLabels } from "../data/labels";

export { originLabels } from "../data/labels";

export interface LibraryFilter {
  /** "all" or one source adapter. */
  origin: "all" | SetOrigin;
  /** Generation band to match exactly; null = any. */
  band: number | null;
  /** Generating model label to match exactly; empty = any. */
  model: string;
  query: string;
  unattempted: boolean;
}

export const defaultLibraryFilter: LibraryFilter = {
  origin: "all",
  band: null,
  model: "",
  query: "",
  unattempted: false,
};

export interface FilterChoices {
  origins: SetOrigin[];
  bands: number[];
  models: string[];
}

export const emptyListMessages: Record<SetSection, string> = {
  reading: "아직 저장된 Reading 세트가 없습니다.",
  listening: "아직 저장된 Listening 세트가 없습니다.",
  writing: "아직 저장된 Writing 세트가 없습니다.",
  speaking: "아직 저장된 Speaking 세트가 없습니다.",
};

export const emptyLibraryMessage = "아직 저장된 세트가 없습니다.";

/** The query in lower case, split on runs of white space, empty pieces dropped. */
export function queryWords(query: string): string[] {
  return query
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== "");
}

/** The generating model, or its provider when the model is empty. */
export function genModelLabel(gen: SetGenInfo): string {
  return gen.model !== "" ? gen.model : gen.provider;
}

/** The trimmed topic and the model label, the empty ones dropped. */
export function genLabel(gen: SetGenInfo): string {
  return [gen.topic.trim(), genModelLabel(gen)].filter((s) => s !== "").join(" · ");
}

export function isFilterActive(filter: LibraryFilter): boolean {
  return (
    filter.origin !== "all" ||
    filter.band !== null ||
    filter.model !== "" ||
    filter.query.trim() !== "" ||
    filter.unattempted
  );
}

function passes(item: SetListItem, filter: LibraryFilter, words: readonly string[]): boolean {
  if (filter.origin !== "all" && item.origin !== filter.origin) return false;
  if (filter.band !== null && item.gen?.band !== filter.band) return false;
  if (filter.model !== "" && (!item.gen || genModelLabel(item.gen) !== filter.model)) return false;
  if (filter.unattempted && (item.attempts > 0 || item.entries > 0)) return false;
  if (words.length > 0) {
    const text = (item.title + " " + (item.gen?.topic ?? "")).toLowerCase();
    if (!words.every((w) => text.includes(w))) return false;
  }
  return true;
}

/** The items that pass the filter, in their order. */
export function filterSets(items: readonly SetListItem[], filter: LibraryFilter): SetListItem[] {
  const words = queryWords(filter.query);
  return items.filter((item) => passes(item, filter, words));
}

/** The choices the filter bar offers, from the unfiltered list. */
export function filterChoices(items: readonly SetListItem[]): FilterChoices {
  const bands = new Set<number>();
  const models = new Set<string>();
  const origins = new Set<SetOrigin>();
  for (const item of items) {
    origins.add(item.origin);
    if (!item.gen) continue;
    if (item.gen.band > 0) bands.add(item.gen.band);
    models.add(genModelLabel(item.gen));
  }
  return {
    origins: (Object.keys(originLabels) as SetOrigin[]).filter((o) => origins.has(o)),
    bands: [...bands].sort((a, b) => a - b),
    models: [...models].sort((a, b) => a.localeCompare(b)),
  };
}

/** " · 최근 31/40 (Band 4.5)" after an attempt; empty before one. */
export function lastScoreText(lastScore: number | null, lastBand: number | null, outOf: number): string {
  if (lastScore === null) return "";
  const band = lastBand !== null ? ` (Band ${lastBand.toFixed(1)})` : "";
  return ` · 최근 ${lastScore}/${outOf}${band}`;
}

/** The meta line of a set row. */
export function setRowMeta(item: SetListItem): string {
  if (isTaskSet(item.kind, item.questionCount)) return `과제 ${item.passageCount} · 기록 ${item.entries}`;
  return `${item.questionCount}문항 · ${item.attempts}회` + lastScoreText(item.lastScore, item.lastBand, item.lastScoreOutOf);
}

/** A key handler running the action on Enter pressed on the element itself, not on a child. */
export function onEnterKey(action: () => void) {
  return (e: KeyboardEvent<HTMLElement>) => {
    if (e.key === "Enter" && e.target === e.currentTarget) {
      e.preventDefault();
      action();
    }
  };
}
