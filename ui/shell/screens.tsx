// The screens the page root chooses from. Each entry is replaced by the real
// screen when it is built; until then it shows the unavailable panel.
// Screens that the first screen does not show are loaded when first chosen,
// so the start-up loads only the frame and the home page.
import { lazy } from "react";
import type { DisplayPrefs } from "./prefs";
import type { PageId, ReviewTab } from "./navigation";
import { UnavailableScreen } from "./placeholder";
import { productProfile } from "./productProfile";

export const SetList = lazy(() => import("../sets/SetList").then((m) => ({ default: m.SetList })));
export const ExamView = lazy(() => import("../sets/ExamView").then((m) => ({ default: m.ExamView })));
export const TestGate = lazy(() => import("../sets/TestGate").then((m) => ({ default: m.TestGate })));
export const ImportPage = lazy(() => import("../sets/ImportPage").then((m) => ({ default: m.ImportPage })));

/** The least a list row carries for opening its set. */
export interface OpenableSet {
  id: number;
}

export function HomePage(_props: {
  showPhotos: boolean;
  onNavigate: (page: PageId) => void;
  onOpenTest: (id: number) => void;
  onOpenReview: (tab: ReviewTab) => void;
}) {
  return <UnavailableScreen title="홈" />;
}

export function RecordsPage(_props: { onOpenTest: (id: number) => void; initialTab: ReviewTab }) {
  return <UnavailableScreen title="학습 기록" />;
}

export function GuidePage(_props: { showPhotos: boolean }) {
  return <UnavailableScreen title={productProfile.guideLabel} />;
}

export function SettingsPage(_props: { prefs: DisplayPrefs; onChange: (prefs: DisplayPrefs) => void }) {
  return <UnavailableScreen title="설정" />;
}
