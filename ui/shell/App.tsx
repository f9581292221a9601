// The page root: page state, the frame around the current screen, zoom keys
// and the start-up work.
import { useCallback, useEffect, useReducer, useRef, useState, type Dispatch } from "react";
import { activeNavEntry, isSectionPage, initialPageState, pageReducer, screenKey, sectionPages } from "./navigation";
import type { PageAction, PageId, PageState } from "./navigation";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { applyPrefs, clampZoom, loadPrefs, savePrefs, type DisplayPrefs } from "./prefs";
import { productProfile } from "../common/productProfile";
import {
  ExamView,
  ExportButton,
  GuidePage,
  HomePage,
  ImportPage,
  RecordsPage,
  SetList,
  SettingsPage,
  TestGate,
  WriterPage,
  WrittenSetsReport,
} from "./screens";
import { Sidebar } from "./Sidebar";
import { StartupNotice } from "./StartupNotice";
import { WordPopup } from "../ai/WordPopup";
import { afterNextPaint } from "../common/afterPaint";
import { startStartupWork } from "./startup";
import { loadServedFonts, screenUsesServedFonts } from "./servedFonts";
import { TitleBar } from "./TitleBar";
import { UpdateBanner } from "./UpdateBanner";
import { isReloadKey, zoomForKey, zoomForWheel } from "./zoomKeys";

/** How long the zoom notice stays after the last change. */
export const zoomToastMs = 1200;

interface ScreenContext {
  state: PageState;
  prefs: DisplayPrefs;
  dispatch: Dispatch<PageAction>;
  navigate: (page: PageId) => void;
  setPrefs: (prefs: DisplayPrefs) => void;
}

function CurrentScreen({ state, prefs, dispatch, navigate, setPrefs }: ScreenContext) {
  const openTest = (id: number) => dispatch({ type: "openTest", id });
  const openExam = (id: number) => dispatch({ type: "openExam", id });
  const openCriteria = (testIds: number[]) => dispatch({ type: "openCriteria", testIds });
  if (state.openTestId !== null) {
    return <TestGate key={state.openTestId} testId={state.openTestId} onExit={() => dispatch({ type: "closeTest" })} />;
  }
  if (state.criteriaTestIds !== null) {
    return <WrittenSetsReport
        key={state.criteriaTestIds.join(",")}
        testIds={state.criteriaTestIds} onBack={() => dispatch({ type: "closeCriteria" })} onOpenCriteria={openCriteria} />;
  }
  if (state.openExamId !== null) {
    const closeExam = () => dispatch({ type: "closeExam" });
    return (
      <ExamView
        key={state.openExamId}
        examId={state.openExamId}
        onOpenTest={openTest}
        onExit={closeExam}
        onDeleted={closeExam}
        onOpenCriteria={openCriteria}
        exportAction={(testIds, title) => <ExportButton testIds={testIds} title={title} />}
      />
    );
  }
  const page = state.page;
  if (page === "home") {
    return (
      <HomePage
        showPhotos={prefs.showPhotos}
        onNavigate={navigate}
        onOpenTest={openTest}
        onOpenReview={(tab) => dispatch({ type: "openReview", tab })}
      />
    );
  }
  if (page === "library") {
    return (
      <SetList title="전체 세트" onOpen={(set) => openTest(set.id)} onImport={() => navigate("import")} onOpenExam={openExam} />
    );
  }
  if (isSectionPage(page)) {
    const section = sectionPages[page];
    return (
      <SetList
        key={section.kind}
        title={section.title}
        kind={section.kind}
        onOpen={(set) => openTest(set.id)}
        onImport={() => navigate("import")}
      />
    );
  }
  if (page === "import") {
    return (
      <ImportPage
        openPath={state.importPath}
        handOver={state.importHandOver}
        onImported={(id) => dispatch({ type: "imported", id })}
        onImportedExam={(id) => dispatch({ type: "importedExam", id })}
      />
    );
  }
  if (page === "review") return <RecordsPage key={state.reviewTab} onOpenTest={openTest} initialTab={state.reviewTab} />;
  if (page === "guide") return <GuidePage showPhotos={prefs.showPhotos} />;
  if (page === "writer") {
    return (
      <WriterPage
        onOpenExam={openExam}
        onOpenTest={openTest}
        onOpenCriteria={openCriteria}
        onOpenAiSettings={() => dispatch({ type: "openAiSettings" })}
      />
    );
  }
  return <SettingsPage prefs={prefs} onChange={setPrefs} initialTab={state.settingsTab ?? undefined} />;
}

/** Ctrl with = + - 0 and Ctrl with the wheel zoom the page; reload keys do nothing. */
function useZoomKeys(currentZoom: () => number, setZoom: (zoom: number) => void): void {
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (isReloadKey(e)) {
        e.preventDefault();
        return;
      }
      const zoom = zoomForKey(e, currentZoom());
      if (zoom === null) return;
      e.preventDefault();
      setZoom(zoom);
    };
    const onWheel = (e: WheelEvent) => {
      const zoom = zoomForWheel(e, currentZoom());
      if (zoom === null) return;
      e.preventDefault();
      setZoom(zoom);
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("wheel", onWheel);
    };
  }, [currentZoom, setZoom]);
}

export function App() {
  const [state, dispatch] = useReducer(pageReducer, initialPageState);
  const [prefs, setPrefsState] = useState(() => loadPrefs());
  const [zoomToast, setZoomToast] = useState<number | null>(null);
  // Key and wheel handlers are installed once; they read the latest record here.
  const prefsRef = useRef(prefs);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const setPrefs = useCallback((next: DisplayPrefs) => {
    prefsRef.current = next;
    setPrefsState(next);
    savePrefs(next);
    applyPrefs(next);
  }, []);

  const currentZoom = useCallback(() => prefsRef.current.zoom, []);

  const setZoom = useCallback(
    (requested: number) => {
      const zoom = clampZoom(requested);
      if (zoom === prefsRef.current.zoom) return;
      setPrefs({ ...prefsRef.current, zoom });
      setZoomToast(zoom);
      clearTimeout(toastTimer.current);
      toastTimer.current = setTimeout(() => setZoomToast(null), zoomToastMs);
    },
    [setPrefs],
  );

  const navigate = useCallback((page: PageId) => dispatch({ type: "navigate", page }), []);

  useZoomKeys(currentZoom, setZoom);
  // The start-up tasks wait for the first frame; the hand-over of opened files does not.
  useEffect(() => startStartupWork((paths) => dispatch({ type: "openedFiles", paths }), afterNextPaint), []);
  useEffect(() => () => clearTimeout(toastTimer.current), []);
  // The font-face rules come after the frame of the first screen that can use them.
  const usesServedFonts = screenUsesServedFonts(prefs.theme, state);
  useEffect(() => (usesServedFonts ? afterNextPaint(loadServedFonts) : undefined), [usesServedFonts]);

  return (
    <>
      <div className="window">
        <TitleBar title={productProfile.appName} />
        <div className="body">
          <Sidebar active={activeNavEntry(state)} onSelect={navigate} />
          <main className="main">
            <PageErrorBoundary resetKey={screenKey(state)} onHome={() => navigate("home")}>
              <CurrentScreen state={state} prefs={prefs} dispatch={dispatch} navigate={navigate} setPrefs={setPrefs} />
            </PageErrorBoundary>
          </main>
        </div>
      </div>
      <WordPopup />
      <UpdateBanner />
      <StartupNotice />
      {zoomToast !== null && (
        <div className="zoom-toast" role="status">
          {Math.round(zoomToast * 100)}%
        </div>
      )}
    </>
  );
}
