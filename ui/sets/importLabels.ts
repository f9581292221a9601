// Constants of set files and of the section labels that the import page and
// the whole-exam view share.
import type { IconName } from "../common/icons";
import type { SetSection } from "../model/set";

export const setFileExtension = "vrno";
/** Extensions of older set files, read the same way. */
export const legacySetFileExtensions: readonly string[] = ["dedudozi"];

/** The highest set-file format this page understands. */
export const newestSetFileFormat = 5;

export const newerSetFileMessage = "더 새 버전의 앱에서 만든 세트 파일입니다. 앱을 업데이트한 뒤 여십시오.";

const sectionNames: Readonly<Record<SetSection, string>> = {
  reading: "Reading",
  listening: "Listening",
  writing: "Writing",
  speaking: "Speaking",
};

export const importSectionLabels: Readonly<Record<SetSection, string>> = sectionNames;
export const examSectionLabels: Readonly<Record<SetSection, string>> = sectionNames;

export const examSectionIcons: Readonly<Record<SetSection, IconName>> = {
  reading: "book",
  listening: "headphones",
  writing: "pen",
  speaking: "microphone",
};

export const sectionMinutesLabels: Readonly<Record<SetSection, string>> = {
  reading: "약 30분",
  listening: "약 29분",
  writing: "약 23분",
  speaking: "약 8분",
};

const aiTitlePrefix = "AI · ";

/** The title without a leading "AI · ". */
export function stripAiTitlePrefix(title: string): string {
  return title.startsWith(aiTitlePrefix) ? title.slice(aiTitlePrefix.length) : title;
}
