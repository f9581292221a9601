// Replies cut down to what a reply format shows, so the stand-ins answer as a
// tool that follows the format word for word: a field the format leaves out
// never reaches the page, and a gap between a format and what the page needs
// fails the run that meets it.
import { isPlainObject } from "../../model/set";

const sameAsBefore = "\u0000same";

/** The reply format as a template: objects by their fields, lists by their first entry, anything else a leaf (0). */
export function formatTemplate(format: string): unknown {
  const json = format
    .replace(/\{\.\.\.\}/g, JSON.stringify(sameAsBefore))
    .replace(/\[(?:string|number|boolean) × \d+\]/g, "[0]")
    .replace(/"(?:[^"\\]|\\.)*"(?:\|"(?:[^"\\]|\\.)*")+/g, "0")
    .replace(/\b(?:string|number|boolean)\b/g, "0");
  return JSON.parse(json) as unknown;
}

/** The format of a prompt: what follows its last "Reply format" heading or label. */
export function promptFormat(prompt: string): string {
  const at = Math.max(prompt.lastIndexOf("# Reply format\n"), prompt.lastIndexOf("Reply format: "));
  if (at < 0) throw new Error("the prompt shows no reply format");
  return prompt.slice(at).replace(/^# Reply format\n|^Reply format: /, "").trim();
}

/** A map's entry template when the object stands for a map ("<id>" keys, or speaker letters A, B …), else null. */
function mapEntry(template: Record<string, unknown>): unknown {
  const keys = Object.keys(template);
  if (keys.length === 0 || !keys.every((k) => /^<.*>$/.test(k) || /^[A-Z]$/.test(k))) return null;
  return Object.values(template).find((v) => v !== sameAsBefore) ?? null;
}

/** The value with only what the template shows. */
export function literalReply(value: unknown, template: unknown): unknown {
  if (Array.isArray(template)) return Array.isArray(value) ? value.map((v) => literalReply(v, template[0])) : value;
  if (!isPlainObject(template) || !isPlainObject(value)) return value;
  const entry = mapEntry(template);
  const fields = entry === null ? Object.entries(template).filter(([key]) => Object.hasOwn(value, key)) : Object.keys(value).map((key) => [key, entry] as const);
  return Object.fromEntries(fields.map(([key, shape]) => [key, literalReply(value[key], shape)]));
}

/** The reply as JSON text with only what the format shows. */
export function literalText(value: unknown, format: string): string {
  return JSON.stringify(literalReply(value, formatTemplate(format)));
}
