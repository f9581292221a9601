// Highlights and notes over a passage's text, and the sanitiser that stored
// highlighted HTML passes before it is shown again.

export const highlightClass = "hl";
const notedClass = "noted";

function isHighlight(node: Node | null): node is HTMLElement {
  return (
    node !== null &&
    node.nodeType === Node.ELEMENT_NODE &&
    (node as Element).tagName === "MARK" &&
    (node as Element).classList.contains(highlightClass)
  );
}

/** The highlight mark enclosing a node, or null. */
export function highlightAt(node: Node | null): HTMLElement | null {
  for (let n = node; n; n = n.parentNode) if (isHighlight(n)) return n;
  return null;
}

function applyNote(mark: HTMLElement, note: string): void {
  const text = note.trim();
  mark.classList.toggle(notedClass, text !== "");
  if (text) {
    mark.setAttribute("data-note", text);
    mark.setAttribute("title", text);
  } else {
    mark.removeAttribute("data-note");
    mark.removeAttribute("title");
  }
}

function textNodesIn(container: Node, range: Range): Text[] {
  const walker = container.ownerDocument!.createTreeWalker(container, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (range.intersectsNode(n) && (n.nodeValue ?? "").trim() !== "") nodes.push(n as Text);
  }
  return nodes;
}

/**
 * Marks the unmarked text of a range, one mark per text piece, so marks never
 * nest. Returns whether anything was marked.
 */
export function highlightRange(range: Range, container: Node, note?: string): boolean {
  if (range.collapsed || !container.contains(range.commonAncestorContainer)) return false;
  let marked = false;
  for (const node of textNodesIn(container, range)) {
    if (highlightAt(node)) continue;
    const start = node === range.startContainer ? range.startOffset : 0;
    const end = node === range.endContainer ? range.endOffset : node.length;
    if (start >= end) continue;
    const piece = start > 0 ? node.splitText(start) : node;
    if (end - start < piece.length) piece.splitText(end - start);
    const mark = node.ownerDocument.createElement("mark");
    mark.className = highlightClass;
    if (note !== undefined && note.trim() !== "") applyNote(mark, note);
    piece.parentNode!.insertBefore(mark, piece);
    mark.appendChild(piece);
    marked = true;
  }
  return marked;
}

export function removeHighlight(mark: HTMLElement): void {
  const parent = mark.parentNode;
  if (!parent) return;
  while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
  parent.removeChild(mark);
  parent.normalize();
}

export function setHighlightNote(mark: HTMLElement, note: string): void {
  applyNote(mark, note);
}

// Elements whose content is never text a learner highlighted.
const droppedWithContent = new Set(["SCRIPT", "STYLE", "TEMPLATE", "NOSCRIPT", "IFRAME", "OBJECT", "EMBED", "SVG", "MATH", "TITLE", "HEAD"]);

function copySafe(source: Node, target: Node, doc: Document): void {
  for (const child of Array.from(source.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE) {
      target.appendChild(doc.createTextNode(child.nodeValue ?? ""));
      continue;
    }
    if (child.nodeType !== Node.ELEMENT_NODE) continue;
    const el = child as Element;
    const tag = el.tagName.toUpperCase();
    if (droppedWithContent.has(tag)) continue;
    if (tag === "BR") {
      target.appendChild(doc.createElement("br"));
    } else if (tag === "P") {
      const p = doc.createElement("p");
      copySafe(el, p, doc);
      target.appendChild(p);
    } else if (tag === "MARK" && el.classList.contains(highlightClass)) {
      const mark = doc.createElement("mark");
      mark.className = highlightClass;
      applyNote(mark, el.getAttribute("data-note") ?? "");
      copySafe(el, mark, doc);
      target.appendChild(mark);
    } else {
      // Any other element keeps only its text.
      copySafe(el, target, doc);
    }
  }
}

/**
 * Stored passage HTML (with or without highlights) rebuilt from scratch with only text, paragraphs,
 * line breaks and highlight marks (class and note attributes), so markup
 * from a tampered database or a restored backup cannot run.
 */
export function sanitizeStoredHtml(html: string): string {
  const source = new DOMParser().parseFromString(html, "text/html");
  const out = document.implementation.createHTMLDocument("");
  const holder = out.createElement("div");
  copySafe(source.body, holder, out);
  return holder.innerHTML;
}
