// The display preferences' record, its choices and limits: what the page root
// stores and applies, and what the settings page offers.
import { productProfile, type ProductTheme } from "./productProfile";

export type ThemeInfo = ProductTheme;

export type AccentId = "blue" | "purple" | "pink" | "red" | "orange" | "green" | "graphite";
export type ReadingFont = "ebook" | "sans";
export type WindowTheme = "light" | "dark" | null;

export interface DisplayPrefs {
  theme: string;
  accent: AccentId;
  font: ReadingFont;
  showPhotos: boolean;
  zoom: number;
}

export interface AccentInfo {
  id: AccentId;
  label: string;
  color: string;
}

const generalThemes: ThemeInfo[] = [
  { id: "system", label: "시스템", desc: "GTK 데스크톱의 라이트/다크 설정을 따릅니다", preview: ["#f6f6f6", "#ffffff", "#1d1d1f"] },
  { id: "light", label: "라이트", desc: "밝은 기본 테마", preview: ["#f6f6f6", "#ffffff", "#1d1d1f"] },
  { id: "dark", label: "다크", desc: "어두운 기본 테마", preview: ["#2b2b2d", "#1e1e20", "#f5f5f7"] },
  { id: "sepia", label: "세피아", desc: "종이 느낌, 눈이 편한 밝은 테마", preview: ["#ece2cc", "#f6efdf", "#433422"] },
  { id: "seojae", label: "서재", desc: "청자빛 종이와 명조 제목, 주홍 낙관", preview: ["#e3e9e1", "#eef2ec", "#1e2a22"] },
  { id: "midnight", label: "미드나이트", desc: "푸른빛이 도는 어두운 테마", preview: ["#141b2d", "#0f1524", "#e3e8f4"] },
];

const productTheme = productProfile.theme;

/** The product's own theme first, when the build has one. */
export const themes: readonly ThemeInfo[] = productTheme ? [productTheme, ...generalThemes] : generalThemes;

/** Themes whose window parts are drawn light; every other theme but "system" counts as dark. */
export const lightThemeIds: readonly string[] = ["light", "sepia", "seojae", ...(productTheme ? [productTheme.id] : [])];

export const accents: readonly AccentInfo[] = [
  { id: "blue", label: "파랑", color: "#007aff" },
  { id: "purple", label: "보라", color: "#af52de" },
  { id: "pink", label: "분홍", color: "#ff2d55" },
  { id: "red", label: "빨강", color: "#ff3b30" },
  { id: "orange", label: "주황", color: "#ff9500" },
  { id: "green", label: "초록", color: "#34c759" },
  { id: "graphite", label: "그래파이트", color: "#8e8e93" },
];

export const minZoom = 0.7;
export const maxZoom = 2;
export const zoomStep = 0.1;

export const defaultPrefs: Readonly<DisplayPrefs> = Object.freeze({
  theme: productTheme?.id ?? "seojae",
  accent: "blue",
  font: "ebook",
  showPhotos: true,
  zoom: 1,
});

/** Limits the factor to minZoom … maxZoom, then rounds it to one decimal. */
export function clampZoom(z: number): number {
  if (Number.isNaN(z)) return defaultPrefs.zoom;
  const limited = Math.min(maxZoom, Math.max(minZoom, z));
  return Math.round(limited * 10) / 10;
}
