// Reading the one JSON object an AI reply is asked for, whatever prose surrounds it.

/** The object from the reply's first "{" to its last "}", or null when there is none or it does not parse. */
export function replyObject(reply: string): Record<string, unknown> | null {
  const start = reply.indexOf("{");
  const end = reply.lastIndexOf("}");
  if (start < 0 || end <= start) return null;
  try {
    const value: unknown = JSON.parse(reply.slice(start, end + 1));
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** A member's text trimmed; anything that is not a text gives "". */
export function trimmedText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}
