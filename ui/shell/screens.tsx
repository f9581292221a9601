// The screens the page root chooses from. The home page comes with the page;
// the others load when first shown.
import { screenOnDemand } from "./screenOnDemand";

export const SetList = screenOnDemand(() => import("../sets/SetList").then((m) => m.SetList));
export const ExamView = screenOnDemand(() => import("../sets/ExamView").then((m) => m.ExamView));
export const TestGate = screenOnDemand(() => import("../sets/TestGate").then((m) => m.TestGate));

/** The least a list row carries for opening its set. */
export interface OpenableSet {
  id: number;
}

export { HomePage } from "../home/HomePage";

export const ImportPage = screenOnDemand(() => import("../sets/ImportPage").then((m) => m.ImportPage));

export const RecordsPage = screenOnDemand(() => import("../records/RecordsPage").then((m) => m.RecordsPage));

export const GuidePage = screenOnDemand(() => import("../guide/GuidePage").then((m) => m.GuidePage));
export const SettingsPage = screenOnDemand(() => import("../settings/SettingsPage").then((m) => m.SettingsPage));

export const WriterPage = screenOnDemand(() => import("../writerPages/WriterPage").then((m) => m.WriterPage));
export const WrittenSetsReport = screenOnDemand(() => import("../writerPages/WrittenSetsReport").then((m) => m.WrittenSetsReport));
export const ExportButton = screenOnDemand(() => import("../writerPages/ExportButton").then((m) => m.ExportButton));
// The sidebar's badge shows only while a job runs; its code follows the first screen.
export const WriterJobPercent = screenOnDemand(() => import("../writerPages/WriterJobPercent").then((m) => m.WriterJobPercent));
