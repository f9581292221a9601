// Counting answers of a draft, the integer clamp the draft fitting uses, and
// the accepted answers of a stored question.

/**
 * Answered questions of an answers object: keys that read as a number other
 * than 0 (key "0" holds a two-stage draft's stage) with a non-blank text.
 */
export function countAnswered(answers: Record<string, unknown>): number {
  let count = 0;
  for (const [key, value] of Object.entries(answers)) {
    if (Number(key) !== 0 && typeof value === "string" && value.trim() !== "") count++;
  }
  return count;
}

/** countAnswered of a JSON text; 0 when it does not parse to an object. */
export function countAnsweredJson(text: string): number {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return 0;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return 0;
  return countAnswered(parsed as Record<string, unknown>);
}

/** The value truncated toward zero (0 when not a number), then kept within min…max; max wins over min. */
export function clampInt(value: unknown, min: number, max: number): number {
  const whole = typeof value === "number" && !Number.isNaN(value) ? Math.trunc(value) : 0;
  return Math.min(Math.max(whole, min), max);
}

/** Accepted answers of an `answer_json` text; a text that is not a JSON list counts as one answer. */
export function acceptedAnswers(json: string | null): string[] {
  if (json === null) return [];
  try {
    const parsed: unknown = JSON.parse(json);
    if (Array.isArray(parsed)) return parsed.map((item) => (typeof item === "string" ? item : JSON.stringify(item)));
    return [typeof parsed === "string" ? parsed : JSON.stringify(parsed)];
  } catch {
    return [json];
  }
}
