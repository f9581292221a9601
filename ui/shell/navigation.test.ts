import { describe, expect, it } from "vitest";
import { activeNavEntry, initialPageState, pageReducer, screenKey, type PageAction, type PageState } from "./navigation";
import { isReloadKey, zoomForKey, zoomForWheel } from "./zoomKeys";

const withTestOpen: PageState = { ...initialPageState, page: "library", openTestId: 7, openExamId: 3, importPath: null };
const onImport: PageState = { ...initialPageState, page: "import", importPath: "/x/a.vrno", importHandOver: 1 };

describe("page state", () => {
  it.each<[string, PageState, PageAction, Partial<PageState>]>([
    ["navigation closes an open set and exam", withTestOpen, { type: "navigate", page: "reading" }, { page: "reading", openTestId: null, openExamId: null }],
    ["navigation away from import drops its path", onImport, { type: "navigate", page: "home" }, { page: "home", importPath: null }],
    ["navigation to import keeps its path", onImport, { type: "navigate", page: "import" }, { page: "import", importPath: "/x/a.vrno" }],
    ["navigation resets the records tab", { ...initialPageState, page: "review", reviewTab: "words" }, { type: "navigate", page: "review" }, { reviewTab: "stats" }],
    ["the home page opens the records page on a tab", initialPageState, { type: "openReview", tab: "notes" }, { page: "review", reviewTab: "notes" }],
    ["a set opened from an exam keeps the exam underneath", { ...initialPageState, openExamId: 3 }, { type: "openTest", id: 9 }, { openTestId: 9, openExamId: 3 }],
    ["leaving the set returns to the exam", { ...initialPageState, openExamId: 3, openTestId: 9 }, { type: "closeTest" }, { openTestId: null, openExamId: 3 }],
    [
      "opened files close the open set and take the first path",
      withTestOpen,
      { type: "openedFiles", paths: ["/y/c.vrno", "/y/d.vrno"] },
      { page: "import", importPath: "/y/c.vrno", importHandOver: 1, openTestId: null, openExamId: null },
    ],
    ["a later list replaces the import path", onImport, { type: "openedFiles", paths: ["/z/e.dedudozi"] }, { importPath: "/z/e.dedudozi", importHandOver: 2 }],
    ["the same path handed over again is a new hand-over", onImport, { type: "openedFiles", paths: ["/x/a.vrno"] }, { importHandOver: 2 }],
    ["an imported set opens and the path is dropped", onImport, { type: "imported", id: 12 }, { importPath: null, openTestId: 12, page: "import" }],
    ["an imported exam opens and the path is dropped", onImport, { type: "importedExam", id: 4 }, { importPath: null, openExamId: 4 }],
    ["a report opened from an exam keeps the exam underneath", { ...initialPageState, openExamId: 3 }, { type: "openCriteria", testIds: [5, 6] }, { criteriaTestIds: [5, 6] }],
    ["leaving the report returns to the exam", { ...initialPageState, openExamId: 3, criteriaTestIds: [5] }, { type: "closeCriteria" }, { criteriaTestIds: null }],
    ["navigation closes an open report", { ...initialPageState, page: "writer", criteriaTestIds: [5] }, { type: "navigate", page: "library" }, { page: "library", criteriaTestIds: null }],
    ["the writer's way to the AI settings opens their tab", { ...initialPageState, page: "writer" }, { type: "openAiSettings" }, { page: "settings", settingsTab: "ai" }],
    ["the sidebar opens the settings on their first tab", { ...initialPageState, page: "settings", settingsTab: "ai" }, { type: "navigate", page: "settings" }, { settingsTab: null }],
  ])("%s", (_name, before, action, expected) => {
    const after = pageReducer(before, action);
    expect(after).toEqual({ ...before, ...expected });
  });

  it("an empty list of opened files changes nothing", () => {
    expect(pageReducer(withTestOpen, { type: "openedFiles", paths: [] })).toBe(withTestOpen);
  });

  it("the sidebar marks the library for an exam and the sets opened from it, else the page", () => {
    const examFromImport = pageReducer(onImport, { type: "importedExam", id: 4 });
    expect(activeNavEntry(examFromImport)).toBe("library");
    expect(activeNavEntry(pageReducer(examFromImport, { type: "openTest", id: 9 }))).toBe("library");
    expect(activeNavEntry(pageReducer(onImport, { type: "imported", id: 12 }))).toBe("import");
    expect(activeNavEntry({ ...initialPageState, page: "reading", openTestId: 5 })).toBe("reading");
  });

  it("the screen key follows the page, the open set and the open exam", () => {
    expect(screenKey(initialPageState)).toBe("home::");
    expect(screenKey({ ...initialPageState, page: "review", openTestId: 7 })).toBe("review:7:");
    expect(screenKey({ ...initialPageState, openExamId: 3 })).toBe("home::3");
    expect(screenKey({ ...initialPageState, openExamId: 3, criteriaTestIds: [5, 6] })).toBe("home::3:5,6");
  });
});

type Keys = { key: string; ctrlKey?: boolean; metaKey?: boolean; altKey?: boolean };
const press = ({ key, ctrlKey = false, metaKey = false, altKey = false }: Keys) => ({ key, ctrlKey, metaKey, altKey });

describe("zoom and reload keys", () => {
  it.each<[Keys, boolean]>([
    [{ key: "F5" }, true],
    [{ key: "r", ctrlKey: true }, true],
    [{ key: "R", ctrlKey: true }, true],
    [{ key: "r", metaKey: true }, true],
    [{ key: "r", ctrlKey: true, altKey: true }, false],
    [{ key: "r" }, false],
  ])("%o is a reload key: %s", (keys, expected) => {
    expect(isReloadKey(press(keys))).toBe(expected);
  });

  it.each<[Keys, number | null]>([
    [{ key: "=", ctrlKey: true }, 1.6],
    [{ key: "+", ctrlKey: true }, 1.6],
    [{ key: "-", ctrlKey: true }, 1.4],
    [{ key: "0", ctrlKey: true }, 1],
    [{ key: "=", ctrlKey: true, altKey: true }, null],
    [{ key: "=", metaKey: true }, null],
    [{ key: "=" }, null],
    [{ key: "a", ctrlKey: true }, null],
  ])("%o at zoom 1.5 asks for %s", (keys, expected) => {
    const zoom = zoomForKey(press(keys), 1.5);
    if (expected === null) expect(zoom).toBeNull();
    else expect(zoom).toBeCloseTo(expected);
  });

  it("Ctrl with the wheel up enlarges and down shrinks; without Ctrl it scrolls", () => {
    expect(zoomForWheel({ deltaY: -100, ctrlKey: true }, 1)).toBeCloseTo(1.1);
    expect(zoomForWheel({ deltaY: 100, ctrlKey: true }, 1)).toBeCloseTo(0.9);
    expect(zoomForWheel({ deltaY: -100, ctrlKey: false }, 1)).toBeNull();
  });
});
