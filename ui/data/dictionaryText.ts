// The dictionary file kept as its own bytes with an index of where each
// headword's senses stand in them. Parsed into objects, the file's headwords
// become some hundred thousand arrays and strings that the web view holds for
// the whole session; a look-up needs one headword's senses, so only those are
// decoded and parsed, when asked for. The UTF-8 bytes are also smaller than
// the same text held as a string.

/** The senses of one headword as the file stores them: part of speech, IPA, glosses, example. */
export type RawSense = [string, string, string[], string];

// A member's value is found by its first byte and its length, packed into one
// number: offsets stay far below 2^32 and values below 2^20 bytes.
const lengthBits = 2 ** 20;

export class DictionaryText {
  private constructor(
    private readonly bytes: Uint8Array,
    private readonly members: Map<string, number>,
  ) {}

  /**
   * Indexes a dictionary file: one JSON object from headword to senses. A text
   * that is not JSON fails with the parser's own error; JSON of another shape
   * fails with `notObject`. Each value is checked when it is first read.
   */
  static parse(bytes: Uint8Array, notObject: string): DictionaryText {
    const members = indexMembers(bytes);
    if (members) return new DictionaryText(bytes, members);
    JSON.parse(decoder.decode(bytes)); // throws the parser's text for what is not JSON
    throw new Error(notObject);
  }

  has(headword: string): boolean {
    return this.members.has(headword);
  }

  /** The headword's senses, or undefined when it is not a headword. */
  senses(headword: string): RawSense[] | undefined {
    const packed = this.members.get(headword);
    if (packed === undefined) return undefined;
    const start = Math.floor(packed / lengthBits);
    const value: unknown = JSON.parse(decoder.decode(this.bytes.subarray(start, start + (packed % lengthBits))));
    if (!Array.isArray(value)) throw new Error(`the senses of ${headword} are not a list`);
    return value as RawSense[];
  }

  get size(): number {
    return this.members.size;
  }
}

const decoder = new TextDecoder();

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

function skipSpace(bytes: Uint8Array, at: number): number {
  for (;;) {
    const c = bytes[at];
    if (c !== 0x20 && c !== 0x0a && c !== 0x0d && c !== 0x09) return at;
    at++;
  }
}

/** The position just after the string that starts at `at` (an opening quote), or -1 when it is not closed. */
function stringEnd(bytes: Uint8Array, at: number): number {
  let from = at + 1;
  for (;;) {
    const quote = bytes.indexOf(QUOTE, from);
    if (quote < 0) return -1;
    let backslashes = 0;
    while (bytes[quote - 1 - backslashes] === BACKSLASH) backslashes++;
    if (backslashes % 2 === 0) return quote + 1;
    from = quote + 1;
  }
}

/** The position just after the value that starts at `at`, or -1 when its brackets or strings do not close. */
function valueEnd(bytes: Uint8Array, at: number): number {
  let depth = 0;
  let i = at;
  while (i < bytes.length) {
    const c = bytes[i];
    if (c === QUOTE) {
      i = stringEnd(bytes, i);
      if (i < 0) return -1;
      if (depth === 0) return i;
      continue;
    }
    if (c === OPEN_BRACKET || c === OPEN_BRACE) depth++;
    else if (c === CLOSE_BRACKET || c === CLOSE_BRACE) {
      if (depth === 0) return i; // the end of the enclosing object: a bare value ends here
      depth--;
      if (depth === 0) return i + 1;
    } else if (depth === 0 && c === COMMA) return i;
    i++;
  }
  return depth === 0 ? i : -1;
}

/** The text of the string token in [start, end), quotes included. */
function stringValue(bytes: Uint8Array, start: number, end: number): string {
  for (let i = start + 1; i < end - 1; i++) {
    if (bytes[i] >= 0x80 || bytes[i] === BACKSLASH) return JSON.parse(decoder.decode(bytes.subarray(start, end))) as string;
  }
  return String.fromCharCode(...bytes.subarray(start + 1, end - 1));
}

/** Each member of the top-level object with where its value stands; null when the bytes are not such an object. */
function indexMembers(bytes: Uint8Array): Map<string, number> | null {
  const members = new Map<string, number>();
  const byteOrderMark = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  let at = skipSpace(bytes, byteOrderMark);
  if (bytes[at] !== OPEN_BRACE) return null;
  at = skipSpace(bytes, at + 1);
  if (bytes[at] === CLOSE_BRACE) return skipSpace(bytes, at + 1) === bytes.length ? members : null;
  for (;;) {
    if (bytes[at] !== QUOTE) return null;
    const keyEnd = stringEnd(bytes, at);
    if (keyEnd < 0) return null;
    const key = stringValue(bytes, at, keyEnd);
    at = skipSpace(bytes, keyEnd);
    if (bytes[at] !== COLON) return null;
    const start = skipSpace(bytes, at + 1);
    const end = valueEnd(bytes, start);
    if (end <= start || end - start >= lengthBits) return null;
    members.set(key, start * lengthBits + (end - start));
    at = skipSpace(bytes, end);
    const next = bytes[at];
    if (next === CLOSE_BRACE) return skipSpace(bytes, at + 1) === bytes.length ? members : null;
    if (next !== COMMA) return null;
    at = skipSpace(bytes, at + 1);
  }
}
