// Which screen the page shows: page ids, the sidebar's groups and the page
// state transitions of the root component.
import type { IconName } from "../common/icons";
import { productProfile } from "../common/productProfile";

export type PageId =
  | "home"
  | "library"
  | "reading"
  | "listening"
  | "writing"
  | "speaking"
  | "review"
  | "import"
  | "guide"
  | "settings"
  | "writer";

export type SectionKind = "reading" | "listening" | "writing" | "speaking";
export type ReviewTab = "stats" | "notes" | "words";

export const sectionPages: Readonly<Record<SectionKind, { title: string; kind: SectionKind }>> = {
  reading: { title: "Reading", kind: "reading" },
  listening: { title: "Listening", kind: "listening" },
  writing: { title: "Writing", kind: "writing" },
  speaking: { title: "Speaking", kind: "speaking" },
};

export function isSectionPage(page: PageId): page is SectionKind {
  return Object.hasOwn(sectionPages, page);
}

export interface NavEntry {
  id: PageId;
  label: string;
  icon: IconName;
}

export interface NavGroup {
  label: string;
  entries: NavEntry[];
}

export const navGroups: readonly NavGroup[] = [
  {
    label: "라이브러리",
    entries: [
      { id: "home", label: "홈", icon: "house" },
      { id: "library", label: "전체 세트", icon: "shelves" },
      // The set writer's page; its entry shows the percent while a writer job runs.
      { id: "writer", label: "세트 만들기", icon: "sparkle" },
    ],
  },
  {
    label: "연습",
    entries: [
      { id: "reading", label: "Reading", icon: "book" },
      { id: "listening", label: "Listening", icon: "headphones" },
      { id: "writing", label: "Writing", icon: "pen" },
      { id: "speaking", label: "Speaking", icon: "microphone" },
    ],
  },
  {
    label: "학습",
    entries: [
      { id: "review", label: "학습 기록", icon: "chart" },
      { id: "import", label: "세트 파일 열기", icon: "folder" },
      { id: "guide", label: productProfile.guideLabel, icon: "compass" },
    ],
  },
];

export interface PageState {
  page: PageId;
  reviewTab: ReviewTab;
  /** The set open in the test gate. */
  openTestId: number | null;
  /** The whole exam open in the exam view; a set opened from it shows on top. */
  openExamId: number | null;
  /** A set-file path handed to the import page. */
  importPath: string | null;
  /** Counts the hand-overs of set files, so that a path handed over again is read again. */
  importHandOver: number;
  /** The sets (of one section) whose verification report shows over the page. */
  criteriaTestIds: number[] | null;
  /** The settings tab to open with the settings page. */
  settingsTab: "ai" | null;
}

export const initialPageState: PageState = {
  page: "home",
  reviewTab: "stats",
  openTestId: null,
  openExamId: null,
  importPath: null,
  importHandOver: 0,
  criteriaTestIds: null,
  settingsTab: null,
};

export type PageAction =
  | { type: "navigate"; page: PageId }
  | { type: "openReview"; tab: ReviewTab }
  | { type: "openTest"; id: number }
  | { type: "closeTest" }
  | { type: "openExam"; id: number }
  | { type: "closeExam" }
  | { type: "openedFiles"; paths: readonly string[] }
  | { type: "imported"; id: number }
  | { type: "importedExam"; id: number }
  | { type: "openCriteria"; testIds: number[] }
  | { type: "closeCriteria" }
  | { type: "openAiSettings" };

function navigate(state: PageState, page: PageId): PageState {
  return {
    page,
    reviewTab: "stats",
    openTestId: null,
    openExamId: null,
    importPath: page === "import" ? state.importPath : null,
    importHandOver: state.importHandOver,
    criteriaTestIds: null,
    settingsTab: null,
  };
}

export function pageReducer(state: PageState, action: PageAction): PageState {
  switch (action.type) {
    case "navigate":
      return navigate(state, action.page);
    case "openReview":
      return { ...navigate(state, "review"), reviewTab: action.tab };
    case "openTest":
      return { ...state, openTestId: action.id };
    case "closeTest":
      return { ...state, openTestId: null };
    case "openExam":
      return { ...state, openExamId: action.id };
    case "closeExam":
      return { ...state, openExamId: null };
    case "openedFiles":
      // Only the first file is opened; the import page takes one at a time.
      if (action.paths.length === 0) return state;
      return {
        ...state,
        openTestId: null,
        openExamId: null,
        criteriaTestIds: null,
        page: "import",
        importPath: action.paths[0],
        importHandOver: state.importHandOver + 1,
      };
    case "imported":
      return { ...state, importPath: null, openTestId: action.id };
    case "importedExam":
      return { ...state, importPath: null, openExamId: action.id };
    case "openCriteria":
      return { ...state, openTestId: null, criteriaTestIds: [...action.testIds] };
    case "closeCriteria":
      return { ...state, criteriaTestIds: null };
    case "openAiSettings":
      return { ...navigate(state, "settings"), settingsTab: "ai" };
  }
}

/** The sidebar entry marked as current: the library while an exam (or a set opened from it) is shown. */
export function activeNavEntry(state: PageState): PageId {
  return state.openExamId !== null ? "library" : state.page;
}

/** Changes whenever the page, the open set, the open exam or the open report changes. */
export function screenKey(state: PageState): string {
  const key = [state.page, state.openTestId ?? "", state.openExamId ?? ""].join(":");
  return state.criteriaTestIds === null ? key : `${key}:${state.criteriaTestIds.join(",")}`;
}
