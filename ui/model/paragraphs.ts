// Passage text to the paragraph HTML that is stored and shown. Everything a
// set file brings is escaped here; this is the only road from set text to HTML.

/** Escapes the five HTML-significant characters ("&" first, so nothing is escaped twice). */
export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

/** Paragraphs of a text: split at blank lines (a line break, any white space, a line break), trimmed, empty ones dropped. */
export function splitParagraphs(text: string | null | undefined): string[] {
  return (text ?? "")
    .split(/\n\s*\n/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

/** Each paragraph escaped, its single line breaks as "<br>", wrapped in <p>, joined with one line break. */
export function paragraphsToHtml(text: string | null | undefined): string {
  return splitParagraphs(text)
    .map((paragraph) => `<p>${escapeHtml(paragraph).replace(/\r?\n/g, "<br>")}</p>`)
    .join("\n");
}
