// Stored paragraph HTML back to plain text (the set writer's reference text).

/** Plain text of stored paragraph HTML: paragraphs and line breaks kept, the escapes of escapeHtml undone once. */
export function htmlToPlainText(html: string): string {
  return html
    .replace(/<\/p>|<br\s*\/?>/g, "\n")
    .replace(/<[^>]*>/g, "")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, "&")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
