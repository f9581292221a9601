// What the writing AI produces for one module or section, after normalising,
// and the per-passage unit list that travels with a built set.
import type { ModuleId } from "./examFormat";

export interface DraftQuestion {
  /** Only in replies that name items. */
  id?: string;
  prompt: string;
  options: string[];
  /** A letter "A"-"D". */
  answer: string;
  /** The writer's own label of the question type. */
  type?: string;
}

export interface CompleteWordsDraft {
  title: string;
  /** Written whole; the page removes the letters. */
  paragraph: string;
}

export interface DailyTextDraft {
  title: string;
  genre: string;
  text: string;
  questions: DraftQuestion[];
}

export interface AcademicDraft {
  title: string;
  text: string;
  questions: DraftQuestion[];
}

export interface ReadingDraft {
  completeWords: CompleteWordsDraft[];
  daily: DailyTextDraft[];
  academic: AcademicDraft[];
}

export type ListeningTask = "response" | "conversation" | "announcement" | "lecture";
export type Gender = "female" | "male";

export interface Speaker {
  role: string;
  gender?: Gender;
}

export type SpeakerMap = Record<string, Speaker>;

export interface Turn {
  speaker: string;
  text: string;
}

export interface ListeningItem {
  task: ListeningTask;
  title: string;
  speakers: SpeakerMap;
  turns: Turn[];
  questions: DraftQuestion[];
}

export interface BuildItem {
  /** The other speaker's line. */
  context: string;
  /** The reply in order. */
  chunks: string[];
  /** One extra chunk, or empty. */
  distractor: string;
  /** Positions of chunks already in place. */
  given?: number[];
}

export interface EmailDraft {
  title: string;
  to: string;
  subject: string;
  situation: string;
  tasks: string[];
  sample: string;
}

export interface StudentPost {
  name: string;
  post: string;
}

export interface DiscussionDraft {
  title: string;
  course: string;
  professor: string;
  question: string;
  student1: StudentPost;
  student2: StudentPost;
  sample: string;
}

export interface WritingDraft {
  build: BuildItem[];
  email: EmailDraft;
  discussion: DiscussionDraft;
}

export interface SpeakingDraft {
  repeat: { title: string; setting: string; sentences: string[] };
  interview: { title: string; intro: string; questions: string[]; samples: string[] };
}

export type ModuleDraft =
  | { section: "reading"; module?: ModuleId; reading: ReadingDraft }
  | { section: "listening"; module?: ModuleId; listening: ListeningItem[] }
  | { section: "writing"; module?: ModuleId; writing: WritingDraft }
  | { section: "speaking"; module?: ModuleId; speaking: SpeakingDraft };

export type UnitTask =
  | "cword"
  | "daily"
  | "academic"
  | ListeningTask
  | "build"
  | "email"
  | "discussion"
  | "repeat"
  | "interview";

/** What one passage of a built set is, so the set can be turned back into drafts. */
export interface SetUnit {
  task: UnitTask;
  module?: ModuleId;
  genre?: string;
  speakers?: SpeakerMap;
}

/** An own-property write that is safe for any key read from outside input ("__proto__" included). */
export function setOwn<T>(target: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

export function emptyReadingDraft(): ReadingDraft {
  return { completeWords: [], daily: [], academic: [] };
}

export function emptyWritingDraft(): WritingDraft {
  return {
    build: [],
    email: { title: "", to: "", subject: "", situation: "", tasks: [], sample: "" },
    discussion: {
      title: "",
      course: "",
      professor: "",
      question: "",
      student1: { name: "", post: "" },
      student2: { name: "", post: "" },
      sample: "",
    },
  };
}

export function emptySpeakingDraft(): SpeakingDraft {
  return {
    repeat: { title: "", setting: "", sentences: [] },
    interview: { title: "", intro: "", questions: [], samples: [] },
  };
}
