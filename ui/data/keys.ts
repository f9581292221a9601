// Every key of the settings table and of the page's local storage, in one place,
// so no two screens claim the same key for different values.

/** Keys of `app_setting`; every value is text. */
export const settingKeys = {
  /** Absolute path of the chosen backup folder; absent means the default folder. */
  backupDir: "backup_dir",
  /** A JPEG data URL from imageToDataUrl; absent means the built-in picture. */
  homePhoto: "home_photo",
  /** The exam date as YYYY-MM-DD; absent means not set. */
  examDate: "exam_date",
  /** "3.0" … "6.0" in halves; absent means not set. */
  targetBand: "target_band",
  /** "2" once the built-in samples are installed. */
  samplesInstalled: "samples_installed",
} as const;

export type SettingKey = (typeof settingKeys)[keyof typeof settingKeys];

/** Keys of the page's local storage. Readers fall back to defaults; writers ignore storage failures. */
export const localStorageKeys = {
  /** AiSettings JSON. */
  ai: "quarrow.ai",
  /** ModelCatalog JSON; each write also fires the window event `modelsChangedEvent`. */
  models: "quarrow.models",
  /** DisplayPrefs JSON. */
  prefs: "quarrow.prefs",
  /** TrendBrief JSON, reused for 7 days. */
  trend: "quarrow.trend",
  /** {html, attrs} of the sheets to print; read once and removed by the print window. */
  printJob: "print.job",
} as const;

export type LocalStorageKey = (typeof localStorageKeys)[keyof typeof localStorageKeys];

/** The window event fired with each write of the model catalogue. */
export const modelsChangedEvent = "quarrow:models";
