// Build a Sentence answers: chunks in order, optionally placed into a frame
// whose "___" slots sit between fixed words.

export interface Chunk {
  key: string;
  text: string;
}

const slotMark = "___";

function textOf(key: string, chunks: readonly Chunk[]): string {
  return chunks.find((c) => c.key === key)?.text ?? "";
}

/** True when `rest` is the chunk text or starts with it followed by a space. */
function startsWithChunk(rest: string, text: string, ignoreCase: boolean): boolean {
  const r = ignoreCase ? rest.toLowerCase() : rest;
  const t = ignoreCase ? text.toLowerCase() : text;
  return t !== "" && (r === t || r.startsWith(t + " "));
}

function takeChunk(rest: string, chunks: readonly Chunk[], used: Set<string>, ignoreCase: boolean): Chunk | undefined {
  return chunks.find((c) => !used.has(c.key) && startsWithChunk(rest, c.text, ignoreCase));
}

/** The chunk keys that make up a sentence; empty when it cannot be made of them. */
export function parseChunkAnswer(sentence: string, chunks: readonly Chunk[]): string[] {
  let rest = sentence.trim();
  const keys: string[] = [];
  const used = new Set<string>();
  while (rest !== "") {
    const chunk = takeChunk(rest, chunks, used, false);
    if (!chunk) return [];
    keys.push(chunk.key);
    used.add(chunk.key);
    rest = rest.slice(chunk.text.length).trim();
  }
  return keys;
}

export function joinChunks(keys: readonly string[], chunks: readonly Chunk[]): string {
  return keys.map((k) => textOf(k, chunks)).join(" ");
}

export function fillFrame(frame: string, keys: readonly string[], chunks: readonly Chunk[]): string {
  const parts = frame.split(slotMark);
  let out = "";
  parts.forEach((part, i) => {
    out += part;
    if (i < parts.length - 1 && i < keys.length) out += textOf(keys[i], chunks);
  });
  return out.replace(/\s+/g, " ").trim();
}

/** The chunk keys placed in a framed sentence, up to the first part that does not fit. */
export function parseFramedAnswer(sentence: string, frame: string, chunks: readonly Chunk[]): string[] {
  const parts = frame.split(slotMark).map((p) => p.trim());
  let rest = sentence.trim().replace(/[.?!]$/, "");
  const keys: string[] = [];
  const used = new Set<string>();
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i];
    if (part !== "") {
      if (!rest.toLowerCase().startsWith(part.toLowerCase())) return keys;
      rest = rest.slice(part.length).trim();
    }
    if (i === parts.length - 1) break;
    const chunk = takeChunk(rest, chunks, used, true);
    if (!chunk) return keys;
    keys.push(chunk.key);
    used.add(chunk.key);
    rest = rest.slice(chunk.text.length).trim();
  }
  return keys;
}

export function capitalizeFirst(text: string): string {
  return text === "" ? "" : text[0].toUpperCase() + text.slice(1);
}

/** Number of chunk slots of a frame; unlimited without one. */
export function slotCount(frame: string | null | undefined): number {
  return frame ? frame.split(slotMark).length - 1 : Infinity;
}

/**
 * The mark that ends a shown reply: "?" for a question key, else "."; none
 * when the frame's last fixed part already ends the sentence.
 */
export function replyEndMark(frame: string | null | undefined, firstAnswer: string): string {
  if (frame && /[.?!]$/.test(frame.trim())) return "";
  return firstAnswer.trim().endsWith("?") ? "?" : ".";
}
