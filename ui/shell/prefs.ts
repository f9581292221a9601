// Display preferences: theme, accent, reading font, pictures and zoom.
// One record in local storage, applied to the document root (the stylesheet
// keys on its data attributes) and to the native window and web view.
import { pageStorage } from "../common/pageStorage";
import { invoke } from "../data/bridge";
import { productProfile } from "../common/productProfile";
import { fitFontListsToSystem } from "./fontLists";
import { accents, clampZoom, defaultPrefs, lightThemeIds, themes } from "../common/displayPrefs";
import type { AccentId, DisplayPrefs, ReadingFont, WindowTheme } from "../common/displayPrefs";

export * from "../common/displayPrefs";

export const prefsKey = `${productProfile.prefix}.prefs`;

type PrefsReader = Pick<Storage, "getItem">;
type PrefsWriter = Pick<Storage, "setItem">;
type AttributeTarget = Pick<Element, "setAttribute">;

function pick<T>(value: unknown, valid: (v: unknown) => v is T, fallback: T): T {
  return valid(value) ? value : fallback;
}

const isThemeId = (v: unknown): v is string => themes.some((t) => t.id === v);
const isAccentId = (v: unknown): v is AccentId => accents.some((a) => a.id === v);
const isReadingFont = (v: unknown): v is ReadingFont => v === "ebook" || v === "sans";
const isBoolean = (v: unknown): v is boolean => typeof v === "boolean";
const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** Checks each field on its own, so one bad field does not cost the others. */
export function prefsFromStored(stored: unknown): DisplayPrefs {
  const fields = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  return {
    theme: pick(fields.theme, isThemeId, defaultPrefs.theme),
    accent: pick(fields.accent, isAccentId, defaultPrefs.accent),
    font: pick(fields.font, isReadingFont, defaultPrefs.font),
    showPhotos: pick(fields.showPhotos, isBoolean, defaultPrefs.showPhotos),
    zoom: clampZoom(pick(fields.zoom, isFiniteNumber, defaultPrefs.zoom)),
  };
}

/** Reads the stored record; never fails. */
export function loadPrefs(storage: PrefsReader | null = pageStorage()): DisplayPrefs {
  try {
    const text = storage?.getItem(prefsKey);
    if (!text) return { ...defaultPrefs };
    return prefsFromStored(JSON.parse(text));
  } catch {
    return { ...defaultPrefs };
  }
}

/** Stores the record; a storage failure is ignored. */
export function savePrefs(prefs: DisplayPrefs, storage: PrefsWriter | null = pageStorage()): void {
  try {
    storage?.setItem(prefsKey, JSON.stringify(prefs));
  } catch {
    // A full or refused storage only costs the remembered choice.
  }
}

/** The native window's theme for a page theme; null follows the system. */
export function windowTheme(theme: string): WindowTheme {
  if (theme === "system") return null;
  return lightThemeIds.includes(theme) ? "light" : "dark";
}

function documentRoot(): AttributeTarget | null {
  return typeof document === "undefined" ? null : document.documentElement;
}

/** Applies the record to the page and the window; failing window calls are ignored. */
export function applyPrefs(prefs: DisplayPrefs, root: AttributeTarget | null = documentRoot()): void {
  root?.setAttribute("data-theme", prefs.theme);
  root?.setAttribute("data-accent", prefs.accent);
  root?.setAttribute("data-font", prefs.font);
  // After the theme: it chooses the heading list.
  if (typeof HTMLElement !== "undefined" && root instanceof HTMLElement) fitFontListsToSystem(root);
  invoke("window|set_theme", { theme: windowTheme(prefs.theme) }).catch(() => {});
  invoke("webview|set_webview_zoom", { value: prefs.zoom }).catch(() => {});
}
