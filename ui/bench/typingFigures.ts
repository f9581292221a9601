// The figures of one typed field: keys taken in a second, keys lost, the
// longest wait between two keys.

export interface Typed {
  /** performance.now() of each input event of the field. */
  at: number[];
  value: string;
}

export interface FieldFigures {
  keysPerS: number;
  lost: number;
  exact: boolean;
  maxGapMs: number;
  firstEpochMs: number;
  lastEpochMs: number;
}

/** Length of the longest common subsequence: the typed keys that reached the field in order. */
export function keptInOrder(typed: string, value: string): number {
  let row = new Array<number>(value.length + 1).fill(0);
  for (const c of typed) {
    const next = [0];
    for (let j = 1; j <= value.length; j++) next[j] = c === value[j - 1] ? row[j - 1] + 1 : Math.max(row[j], next[j - 1]);
    row = next;
  }
  return row[value.length];
}

/** Keys taken in per second over the span from the first key's arrival to the last one's. */
export function figuresOf(text: string, typed: Typed): FieldFigures {
  const { at, value } = typed;
  const span = at.length > 1 ? at[at.length - 1] - at[0] : 0;
  let maxGapMs = 0;
  for (let i = 1; i < at.length; i++) maxGapMs = Math.max(maxGapMs, at[i] - at[i - 1]);
  const epoch = (t: number | undefined) => (t === undefined ? 0 : Math.round(performance.timeOrigin + t));
  return {
    keysPerS: span > 0 ? ((at.length - 1) * 1000) / span : 0,
    lost: text.length - keptInOrder(text, value),
    exact: value === text,
    maxGapMs: Math.round(maxGapMs),
    firstEpochMs: epoch(at[0]),
    lastEpochMs: epoch(at[at.length - 1]),
  };
}
