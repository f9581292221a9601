// Labels that several screens and the CSV exports share.
import type { SetOrigin } from "./sets";

/** A set's `kind` as the learner reads it. */
export const sectionLabels: Record<string, string> = {
  reading: "Reading",
  listening: "Listening",
  writing: "Writing",
  speaking: "Speaking",
};

/** A question group's `type` as the learner reads it; unknown types are shown unchanged. */
export const questionTypeLabels: Record<string, string> = {
  mcq: "4지선다",
  cword: "Complete the Words",
  build: "Build a Sentence",
};

/** A set's source adapter as its badge and the responses export show it. */
export const originLabels: Record<SetOrigin, string> = {
  sample: "샘플",
  ai: "AI 생성",
  mine: "내 자료",
  shared: "공유 파일",
};

/** The modules of an adaptive set: the first stage and the two second stages. */
export type ModuleName = "router" | "lower" | "upper";

export const moduleLabels: Record<ModuleName, string> = {
  router: "1단계",
  lower: "2단계 하위",
  upper: "2단계 상위",
};

export function labelOf(labels: Record<string, string>, key: string): string {
  return Object.prototype.hasOwnProperty.call(labels, key) ? labels[key] : key;
}
