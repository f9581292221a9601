// The screens the page root chooses from.
export { SetList } from "../sets/SetList";
export { ExamView } from "../sets/ExamView";
export { TestGate } from "../sets/TestGate";

/** The least a list row carries for opening its set. */
export interface OpenableSet {
  id: number;
}

export { HomePage } from "../home/HomePage";

export { ImportPage } from "../sets/ImportPage";

export { RecordsPage } from "../records/RecordsPage";

export { GuidePage } from "../guide/GuidePage";
export { SettingsPage } from "../settings/SettingsPage";

export { WriterPage } from "../writerPages/WriterPage";
export { WrittenSetsReport } from "../writerPages/WrittenSetsReport";
export { ExportButton } from "../writerPages/ExportButton";
export { WriterJobPercent } from "../writerPages/WriterJobPercent";
