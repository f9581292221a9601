// The home page's derived texts, pure so they are tested without a page.

/** The exam chip for the days left until the exam date (negative once it has passed). */
export function examChipText(daysLeft: number): string {
  if (daysLeft > 0) return `시험까지 D-${daysLeft}`;
  if (daysLeft === 0) return "오늘이 시험일입니다";
  return `시험 후 ${Math.abs(daysLeft)}일`;
}

/** Below the recent band: how far the goal is, when both a goal and a recent band exist. */
export function goalNote(target: string | null, recentBand: number | null): string {
  const goal = target === null ? Number.NaN : Number(target);
  if (recentBand === null || !Number.isFinite(goal)) return "최근 5회";
  const gap = goal - recentBand;
  // A mean of tenths carries float noise; a gap that small is no gap.
  if (gap <= 1e-9) return "목표에 도달했습니다";
  return `목표까지 ${gap.toFixed(1)}`;
}

/** Due wrong answers plus due words; "—" while either count is missing. */
export function reviewTileValue(dueNotes: number | null, dueWords: number | null): string {
  return dueNotes === null || dueWords === null ? "—" : String(dueNotes + dueWords);
}

export function reviewTileNote(dueNotes: number | null, dueWords: number | null): string {
  if (dueNotes === null || dueWords === null) return "";
  return dueNotes !== 0 || dueWords !== 0 ? `오답 ${dueNotes}문항 · 단어 ${dueWords}개` : "복습할 것이 없습니다";
}

/** The words tab when only words are due, the notes tab otherwise. */
export function reviewTabFor(dueNotes: number | null, dueWords: number | null): "notes" | "words" {
  return (dueNotes ?? 0) === 0 && (dueWords ?? 0) > 0 ? "words" : "notes";
}
