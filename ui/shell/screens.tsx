// The screens the page root chooses from. Each entry is replaced by the real
// screen when it is built; until then it shows the unavailable panel.
import type { PageId, ReviewTab } from "./navigation";
import { UnavailableScreen } from "../common/placeholder";
export { SetList } from "../sets/SetList";
export { ExamView } from "../sets/ExamView";
export { TestGate } from "../sets/TestGate";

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

export { ImportPage } from "../sets/ImportPage";

export { RecordsPage } from "../records/RecordsPage";

export { GuidePage } from "../guide/GuidePage";
export { SettingsPage } from "../settings/SettingsPage";
