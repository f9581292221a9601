// Labels that several screens and the CSV exports share.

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

export function labelOf(labels: Record<string, string>, key: string): string {
  return Object.prototype.hasOwnProperty.call(labels, key) ? labels[key] : key;
}
