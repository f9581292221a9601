// Band estimates from the share of questions answered correctly. The exam
// maker publishes no raw-score table, so these step tables are the app's own
// approximation; every estimate is flagged as such.

/** Steps of (threshold in whole percent, band), thresholds falling to 0. */
export type BandTable = readonly (readonly [threshold: number, band: number])[];

export interface BandEstimate {
  band: number;
  scaled: number;
  estimated: boolean;
}

export const defaultBandTable: BandTable = [
  [95, 6],
  [88, 5.5],
  [80, 5],
  [70, 4.5],
  [60, 4],
  [50, 3.5],
  [40, 3],
  [30, 2.5],
  [20, 2],
  [10, 1.5],
  [0, 1],
];

/** The harder second-stage route never estimates below 3.5. */
export const upperRouteBandTable: BandTable = [
  [95, 6],
  [88, 5.5],
  [80, 5],
  [70, 4.5],
  [60, 4],
  [0, 3.5],
];

/** The easier second-stage route never estimates above 4.5. */
export const lowerRouteBandTable: BandTable = [
  [92, 4.5],
  [82, 4],
  [70, 3.5],
  [58, 3],
  [45, 2.5],
  [32, 2],
  [20, 1.5],
  [0, 1],
];

export const cefrByBand: readonly (readonly [band: number, level: string])[] = [
  [6, "C2"],
  [5, "C1"],
  [4, "B2"],
  [3, "B1"],
  [2, "A2"],
  [1, "A1"],
];

export const bandTableList: readonly { label: string; table: BandTable }[] = [
  { label: "Reading · Listening · Build a Sentence", table: defaultBandTable },
  { label: "적응형 세트 · 어려운 쪽 경로", table: upperRouteBandTable },
  { label: "적응형 세트 · 쉬운 쪽 경로", table: lowerRouteBandTable },
];

export const bandDescriptions: readonly { band: number; name: string; desc: string }[] = [
  {
    band: 6,
    name: "CEFR C2",
    desc: "학술 환경에서 거의 제약 없이 영어를 씁니다. 복잡한 강의와 글을 세부까지 이해하고, 정확하고 자연스럽게 표현합니다.",
  },
  {
    band: 5,
    name: "CEFR C1",
    desc: "대학 수업을 영어로 무리 없이 따라갑니다. 함축된 의미를 파악하고, 구조가 분명한 글과 말로 논지를 펼칩니다.",
  },
  {
    band: 4,
    name: "CEFR B2",
    desc: "익숙한 학술 주제의 요지와 주요 세부를 이해하고, 의견을 이유와 함께 설명합니다. 복잡한 내용에서는 실수가 있습니다.",
  },
  {
    band: 3,
    name: "CEFR B1",
    desc: "일상과 캠퍼스 상황의 분명한 말과 글을 이해하고, 간단한 연결된 글과 말로 경험과 생각을 전합니다.",
  },
  { band: 2, name: "CEFR A2", desc: "자주 쓰는 표현과 짧은 글을 이해하고, 익숙한 일에 대해 간단히 주고받습니다." },
  { band: 1, name: "CEFR A1", desc: "아주 기본적인 단어와 표현만 이해하고 사용합니다." },
];

/** Whole-number percentage with halves going up; 0 when there is nothing to count. */
function scaledPercent(correct: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.floor((correct * 100) / total + 0.5);
}

export function estimateBand(table: BandTable, correct: number, total: number): BandEstimate {
  const scaled = scaledPercent(correct, total);
  const step = table.find(([threshold]) => threshold <= scaled);
  return { band: step ? step[1] : 1, scaled, estimated: true };
}

export function estimateDefaultBand(correct: number, total: number): BandEstimate {
  return estimateBand(defaultBandTable, correct, total);
}

export function cefrLevel(band: number): string {
  const row = cefrByBand.find(([min]) => min <= band);
  return row ? row[1] : "A1";
}

export function formatBand(estimate: { band: number | null; estimated: boolean }): string {
  const text = estimate.band === null ? "\u2013" : estimate.band.toFixed(1);
  return estimate.estimated ? `${text} (추정)` : text;
}

/** The guide page's row labels of a table: "95–100%", "0–9%", or "100%" for a one-value row. */
export function bandRangeLabels(table: BandTable): { range: string; band: string }[] {
  return table.map(([threshold, band], i) => {
    const upper = i === 0 ? 100 : table[i - 1][0] - 1;
    const range = threshold === upper ? `${threshold}%` : `${threshold}\u2013${upper}%`;
    return { range, band: band.toFixed(1) };
  });
}
