// The dictionary kept as one text of every headword's senses in JSON, with an
// index of where each headword's part stands. Parsed into objects, the file's
// headwords become some hundred thousand arrays and strings that the web view
// holds for the whole session; a look-up needs one headword's senses, so only
// those are parsed, when asked for. The file is parsed once as a whole (the
// engine's own parser checks it and finds the members) and written back member
// by member; the parsed objects are left for the collector.
import { isPlainObject } from "../model/set";

/** The senses of one headword as the file stores them: part of speech, IPA, glosses, example. */
export type RawSense = [string, string, string[], string];

// A member's senses are found by their first character and their length in the
// text, packed into one number: offsets stay far below 2^32 and parts below 2^20.
const lengthBits = 2 ** 20;

export class DictionaryText {
  private constructor(
    private readonly text: string,
    private readonly members: Map<string, number>,
  ) {}

  /**
   * Reads a dictionary file: one JSON object from headword to senses. Bytes
   * that are not JSON fail with the parser's own error; JSON of another shape,
   * or a headword whose senses are not a list, fails with `notObject`.
   */
  static parse(bytes: Uint8Array, notObject: string): DictionaryText {
    const parsed: unknown = JSON.parse(new TextDecoder().decode(bytes));
    if (!isPlainObject(parsed)) throw new Error(notObject);
    const members = new Map<string, number>();
    const parts: string[] = [];
    let length = 0;
    for (const [headword, senses] of Object.entries(parsed)) {
      if (!Array.isArray(senses)) throw new Error(notObject);
      const part = JSON.stringify(senses);
      if (part.length >= lengthBits) throw new Error(notObject);
      members.set(headword, length * lengthBits + part.length);
      parts.push(part);
      length += part.length;
    }
    return new DictionaryText(parts.join(""), members);
  }

  has(headword: string): boolean {
    return this.members.has(headword);
  }

  /** The headword's senses, or undefined when it is not a headword. */
  senses(headword: string): RawSense[] | undefined {
    const packed = this.members.get(headword);
    if (packed === undefined) return undefined;
    const start = Math.floor(packed / lengthBits);
    return JSON.parse(this.text.slice(start, start + (packed % lengthBits))) as RawSense[];
  }

  get size(): number {
    return this.members.size;
  }
}
