// The text shown for a failure: the core's bridge rejects with plain strings,
// the page's own code throws Error objects, and anything else is shown as text.
export function errorText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  return String(value);
}
