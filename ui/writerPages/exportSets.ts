// Written sets handed on as a set file: the learner picks the path in the
// save dialog, the core packs the sets' stored JSON and the passages' archived
// audio under a manifest that carries the writer's check lines.
import { invoke } from "../data/bridge";
import { getSetGeneration, getSetSource } from "../data/writerRecords";
import { archivedAudioPattern, isPlainObject } from "../model/set";
import { productProfile } from "../common/productProfile";
import { setFileExtension } from "../sets/importLabels";

/** A stored set as it goes into the file: its JSON text and its generation options. */
export interface SetForExport {
  json: string;
  options: { verification?: unknown; trendCheckedAt?: unknown } | null;
}

export interface ExportManifest {
  format: 1;
  app: string;
  title: string;
  createdAt: string;
  exam?: { title: string; band: null };
  origin: "ai";
  verification: unknown[];
  trendCheckedAt: string | null;
}

function parsedSet(json: string): Record<string, unknown> {
  const value: unknown = JSON.parse(json);
  return isPlainObject(value) ? value : {};
}

/** The archived audio the sets' passages name, each once, in order. */
export function passageAudio(sets: readonly SetForExport[]): string[] {
  const names: string[] = [];
  for (const set of sets) {
    const passages = parsedSet(set.json).passages;
    for (const passage of Array.isArray(passages) ? passages : []) {
      const audio = isPlainObject(passage) ? passage.audio : undefined;
      if (typeof audio === "string" && archivedAudioPattern.test(audio) && !names.includes(audio)) names.push(audio);
    }
  }
  return names;
}

/** The check lines of the sets, one per section (both writing sets carry the same line). */
function verificationLines(sets: readonly SetForExport[]): unknown[] {
  const lines: unknown[] = [];
  const sections = new Set<unknown>();
  for (const set of sets) {
    const list = set.options?.verification;
    for (const line of Array.isArray(list) ? list : []) {
      const section = isPlainObject(line) ? line.section : undefined;
      if (sections.has(section)) continue;
      sections.add(section);
      lines.push(line);
    }
  }
  return lines;
}

function newestTrendDate(sets: readonly SetForExport[]): string | null {
  const dates = sets.map((s) => s.options?.trendCheckedAt).filter((d): d is string => typeof d === "string" && d !== "");
  return dates.length === 0 ? null : dates.sort().at(-1)!;
}

export function exportManifest(sets: readonly SetForExport[], title: string, now: Date): ExportManifest {
  return {
    format: 1,
    app: productProfile.appName,
    title,
    createdAt: now.toISOString(),
    ...(sets.length > 1 ? { exam: { title, band: null } } : {}),
    origin: "ai",
    verification: verificationLines(sets),
    trendCheckedAt: newestTrendDate(sets),
  };
}

/** A file name from a title: characters that paths refuse become spaces. */
export function exportFileName(title: string): string {
  const base = title.replace(/[\\/:*?"<>|\u0000-\u001f]+/g, " ").replace(/\s+/g, " ").trim();
  return `${base === "" ? "세트" : base}.${setFileExtension}`;
}

async function loadForExport(testIds: readonly number[]): Promise<SetForExport[]> {
  const sets: SetForExport[] = [];
  for (const id of testIds) {
    const json = await getSetSource(id);
    if (json === null) throw new Error("내보낼 세트의 원본을 찾을 수 없습니다.");
    const generation = await getSetGeneration(id);
    sets.push({ json, options: generation?.options ?? null });
  }
  return sets;
}

/**
 * Asks for a path and writes the sets there. Resolves with the path written,
 * or null when the learner closed the dialog.
 */
export async function exportWrittenSets(testIds: readonly number[], title: string): Promise<string | null> {
  const sets = await loadForExport(testIds);
  const dest = await invoke<string | null>("dialog|save", {
    defaultPath: exportFileName(title),
    filters: [{ name: `${productProfile.appName} 문제 세트`, extensions: [setFileExtension] }],
  });
  if (dest === null || dest === "") return null;
  await invoke<number>("package_write", {
    req: { dest, manifest: exportManifest(sets, title, new Date()), tests: sets.map((s) => s.json), media: passageAudio(sets) },
  });
  return dest;
}
