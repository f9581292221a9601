// Short labels for passage and task tabs.

/**
 * The tab label of a passage or task. Known Speaking and Writing task titles
 * get short Korean names; otherwise long strips show bare positions.
 */
export function taskTabLabel(title: string | null | undefined, index: number, count: number, word: string): string {
  const t = (title ?? "").trim();
  const lower = t.toLowerCase();
  const repeat = /^listen and repeat (\d+)/.exec(lower);
  if (repeat) return `따라 말하기 ${repeat[1]}`;
  const interview = /^interview (\d+)/.exec(lower);
  if (interview) return `인터뷰 ${interview[1]}`;
  if (lower.startsWith("write an email")) return "이메일";
  if (lower.includes("discussion")) return "토론";
  if (count > 4) return String(index + 1);
  return t || `${word} ${index + 1}`;
}
