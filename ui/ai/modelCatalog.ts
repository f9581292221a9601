// The catalogue of model lists the AI tools and the Gemini API last reported
// (local storage "quarrow.models"), refreshed at every start and offered by the
// settings screen as suggestions.
import { useEffect, useState } from "react";
import { localStorageKeys, modelsChangedEvent } from "../data/keys";
import { pageStorage } from "../common/pageStorage";
import { geminiKeyStatus, listCliModels, listGeminiModels } from "./client";
import type { AiSettings, CliProviderId } from "./settings";

export interface GeminiSplit {
  speech: string[];
  tts: string[];
}

export interface ModelCatalog {
  lists: Partial<Record<string, string[]>>;
  gemini?: GeminiSplit;
  /** Milliseconds since the epoch of the last start-up refresh; 0 means never. */
  checkedAt: number;
}

/** The tools whose model lists the refresh reads, in display order; Claude Code reports none. */
const listingProviders: readonly CliProviderId[] = ["codex-cli", "antigravity-cli"];

type CatalogReader = Pick<Storage, "getItem">;
type CatalogWriter = Pick<Storage, "setItem">;

const emptyCatalog = (): ModelCatalog => ({ lists: {}, checkedAt: 0 });

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((v) => typeof v === "string");
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Keeps what the screen can use: lists that are arrays of texts, a Gemini
 * split with both lists, a finite time. A damaged entry costs only its member.
 */
export function catalogFromStored(stored: unknown): ModelCatalog {
  if (!isRecord(stored)) return emptyCatalog();
  const lists: Record<string, string[]> = {};
  if (isRecord(stored.lists)) {
    for (const [provider, list] of Object.entries(stored.lists)) if (isTextList(list)) lists[provider] = list;
  }
  const catalog: ModelCatalog = {
    lists,
    checkedAt: typeof stored.checkedAt === "number" && Number.isFinite(stored.checkedAt) ? stored.checkedAt : 0,
  };
  const gemini = stored.gemini;
  if (isRecord(gemini) && isTextList(gemini.speech) && isTextList(gemini.tts)) {
    catalog.gemini = { speech: gemini.speech, tts: gemini.tts };
  }
  return catalog;
}

/** The stored catalogue; a missing, unreadable or broken entry gives the empty one. */
export function loadModelCatalog(storage: CatalogReader | null = pageStorage()): ModelCatalog {
  try {
    const text = storage?.getItem(localStorageKeys.models);
    if (!text) return emptyCatalog();
    return catalogFromStored(JSON.parse(text));
  } catch {
    return emptyCatalog();
  }
}

/** Writes the catalogue (a storage failure is ignored), then tells every screen showing it. */
export function saveModelCatalog(catalog: ModelCatalog, storage: CatalogWriter | null = pageStorage()): void {
  try {
    storage?.setItem(localStorageKeys.models, JSON.stringify(catalog));
  } catch {
    // The lists are fetched again at the next start.
  }
  if (typeof window !== "undefined") window.dispatchEvent(new Event(modelsChangedEvent));
}

/** The first number in an id (digits, optionally a point and more digits), 0 without one. */
function modelVersion(id: string): number {
  const match = /\d+(?:\.\d+)?/.exec(id);
  return match ? Number(match[0]) : 0;
}

function modelTier(id: string): number {
  const name = id.toLowerCase();
  if (name.includes("pro")) return 0;
  if (name.includes("flash")) return 1;
  return 2;
}

/** Newer versions first; at one version "pro", then "flash", then the rest. */
export function compareGeminiModels(a: string, b: string): number {
  return modelVersion(b) - modelVersion(a) || modelTier(a) - modelTier(b);
}

const notForSpeech = ["tts", "image", "embedding", "live", "audio"];

export function splitGeminiModels(ids: readonly string[]): GeminiSplit {
  const gemini = ids.filter((id) => id.toLowerCase().startsWith("gemini-"));
  const has = (id: string, part: string) => id.toLowerCase().includes(part);
  return {
    speech: gemini.filter((id) => !notForSpeech.some((part) => has(id, part))).sort(compareGeminiModels),
    tts: gemini.filter((id) => has(id, "tts")).sort(compareGeminiModels),
  };
}

/** Replaces the provider's list; an empty list changes nothing. */
export function storeModelList(provider: string, list: readonly string[]): void {
  if (list.length === 0) return;
  const catalog = loadModelCatalog();
  saveModelCatalog({ ...catalog, lists: { ...catalog.lists, [provider]: [...list] } });
}

/** Splits and stores a Gemini list; a list with nothing usable changes nothing. */
export function storeGeminiModels(ids: readonly string[]): GeminiSplit {
  const split = splitGeminiModels(ids);
  if (split.speech.length === 0 && split.tts.length === 0) return split;
  saveModelCatalog({ ...loadModelCatalog(), gemini: split });
  return split;
}

async function listOrEmpty(load: () => Promise<string[]>): Promise<string[]> {
  try {
    return await load();
  } catch {
    return [];
  }
}

/**
 * The start-up refresh: one request after another; failures keep the old lists.
 * The learner did not ask for it, so a key in a locked keyring is left alone
 * (reading it would show the desktop's unlock prompt) and the stored Gemini
 * lists stay.
 */
export async function refreshModelCatalog(settings: AiSettings): Promise<ModelCatalog> {
  const catalog = loadModelCatalog();
  const lists = { ...catalog.lists };
  for (const provider of listingProviders) {
    const list = await listOrEmpty(() => listCliModels({ ...settings, provider }));
    if (list.length > 0) lists[provider] = list;
  }
  let gemini = catalog.gemini;
  const key = await geminiKeyStatus().catch(() => null);
  if (key?.gemini && !key.locked) {
    const split = splitGeminiModels(await listOrEmpty(listGeminiModels));
    if (split.speech.length > 0 || split.tts.length > 0) gemini = split;
  }
  const refreshed: ModelCatalog = { lists, checkedAt: Date.now() };
  if (gemini) refreshed.gemini = gemini;
  saveModelCatalog(refreshed);
  return refreshed;
}

/** The current catalogue, reloaded whenever it is written. */
export function useModelCatalog(): ModelCatalog {
  const [catalog, setCatalog] = useState(() => loadModelCatalog());
  useEffect(() => {
    const reload = () => setCatalog(loadModelCatalog());
    window.addEventListener(modelsChangedEvent, reload);
    return () => window.removeEventListener(modelsChangedEvent, reload);
  }, []);
  return catalog;
}

/** The time in Korean form: numeric month and day, two-digit hour and minute. */
export function formatCheckedAt(time: number): string {
  return new Date(time).toLocaleString("ko-KR", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
}
