// The screens the page root chooses from. Each entry is replaced by the real
// screen when it is built; until then it shows the unavailable panel.
import type { DisplayPrefs } from "./prefs";
import type { ReviewTab } from "./navigation";
import { UnavailableScreen } from "../common/placeholder";
import { productProfile } from "../common/productProfile";
export { SetList } from "../sets/SetList";
export { ExamView } from "../sets/ExamView";
export { TestGate } from "../sets/TestGate";

/** The least a list row carries for opening its set. */
export interface OpenableSet {
  id: number;
}

export { HomePage } from "../home/HomePage";

export { ImportPage } from "../sets/ImportPage";

export function RecordsPage(_props: { onOpenTest: (id: number) => void; initialTab: ReviewTab }) {
  return <UnavailableScreen title="학습 기록" />;
}

export function GuidePage(_props: { showPhotos: boolean }) {
  return <UnavailableScreen title={productProfile.guideLabel} />;
}

export function SettingsPage(_props: { prefs: DisplayPrefs; onChange: (prefs: DisplayPrefs) => void }) {
  return <UnavailableScreen title="설정" />;
}
