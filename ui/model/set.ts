// The practice-set model: the one JSON form in which a set travels (set files,
// import, the sample builder, the set writer, the stored copy and the hash).
// Key order in these records is the order the validator builds them in; it is
// the order of the stored and hashed JSON text, so it is part of the format.

export const setSections = ["reading", "listening", "writing", "speaking"] as const;
export type SetSection = (typeof setSections)[number];

export const groupTypes = ["mcq", "cword", "build"] as const;
export type GroupType = (typeof groupTypes)[number];

export const setModules = ["router", "lower", "upper"] as const;
export type SetModule = (typeof setModules)[number];

export const mcqOptionKeys = ["A", "B", "C", "D"] as const;

/** Archived audio name (matched against the whole trimmed name). */
export const archivedAudioPattern = /^aud-[0-9a-f]{32}\.[a-z0-9]+$/;

export interface SetOption {
  key: string;
  text: string;
}

export interface SetQuestion {
  number: number;
  prompt?: string;
  options?: SetOption[];
  answer: string[];
  /** Build a Sentence only: the sentence with "___" for each chunk slot. */
  frame?: string;
}

export interface SetGroup {
  type: GroupType;
  instructions?: string;
  questions: SetQuestion[];
}

export interface SetPassage {
  title?: string;
  /** Passage text, Listening script or task text; paragraphs separated by a blank line. */
  body?: string;
  /** Archived audio name of the recorded script. */
  audio?: string;
  /** Model answer of a Writing or Speaking task. */
  sample?: string;
  groups: SetGroup[];
  module?: SetModule;
}

export interface PracticeSet {
  title: string;
  kind: SetSection;
  passages: SetPassage[];
}

export interface SetValidation {
  /** The normalised set, or null when there is at least one error. */
  test: PracticeSet | null;
  errors: string[];
  warnings: string[];
}

/** A non-null object that is not an array. */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A string with non-white-space content. */
export function isNonBlank(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

/** The trimmed string, or undefined for a blank or non-string value. */
export function trimmedText(value: unknown): string | undefined {
  return isNonBlank(value) ? value.trim() : undefined;
}

/** Writing and Speaking sets hold tasks rather than questions. */
export function isTaskSection(kind: unknown): boolean {
  return kind === "writing" || kind === "speaking";
}
