// The text of an HTML fragment: to tell whether a passage's text changed, and
// to read a stored body aloud or quote it.

const entities: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" };

// Without a DOM (tests in Node) the same text comes from dropping tags and
// decoding the character references that stored HTML uses.
function textWithoutDom(html: string): string {
  return html
    .replace(/<!--[\s\S]*?-->/g, "")
    .replace(/<[^>]*>/g, "")
    .replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name: string) => {
      if (name[0] !== "#") return entities[name.toLowerCase()] ?? whole;
      const code = name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : "\ufffd";
    });
}

function bodyText(html: string): string {
  return typeof DOMParser === "function"
    ? (new DOMParser().parseFromString(html, "text/html").body.textContent ?? "")
    : textWithoutDom(html);
}

/** Text content of an HTML fragment parsed as a document body, white space collapsed to single blanks and trimmed. */
export function htmlTextContent(html: string): string {
  return bodyText(html).replace(/\s+/g, " ").trim();
}

/** Stored passage HTML as plain text, paragraph and line breaks kept as line feeds. */
export function htmlText(html: string): string {
  return bodyText(html.replace(/<\/p>/gi, "\n").replace(/<br\s*\/?>/gi, "\n")).trim();
}
