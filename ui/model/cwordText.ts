// Complete the Words as text: a passage whose "[[n]]" blanks are written out,
// every other blank as its whole word and the asked one as its stem and a gap,
// and the sentence around the asked blank.

export interface CwordBlank {
  number: number;
  /** The letters shown before the blank. */
  stem: string;
  /** The missing letters (the first accepted answer). */
  missing: string;
}

/** What the asked blank reads as: its stem followed by this gap. */
export const askedGap = "___";

const markerPattern = /\[\[(\d+)\]\]/g;

/**
 * The text with its blanks written out: the asked blank as stem + "___", every
 * other known blank as stem + missing letters; a marker without a blank stays.
 */
export function cwordFilledText(text: string, blanks: readonly CwordBlank[], asked: number): string {
  const byNumber = new Map(blanks.map((b) => [b.number, b]));
  return text.replace(markerPattern, (marker, n: string) => {
    const blank = byNumber.get(Number(n));
    if (!blank) return marker;
    return blank.number === asked ? blank.stem + askedGap : blank.stem + blank.missing;
  });
}

// A sentence ends at ".", "!" or "?" (with closing quotes or brackets) before a blank, or at a line break.
const sentenceEnd = /[.!?]+["'\u2019\u201d)\]]*(?=\s|$)|\n/g;

/** The sentence of `text` that holds the character at `at`, trimmed. */
function sentenceAround(text: string, at: number): string {
  let start = 0;
  let end = text.length;
  for (const match of text.matchAll(sentenceEnd)) {
    const stop = match.index + match[0].length;
    if (stop <= at) start = stop;
    else {
      end = stop;
      break;
    }
  }
  return text.slice(start, end).trim();
}

/** The sentence around the asked blank, written out as `cwordFilledText` does; null when the text has no such blank. */
export function cwordSentence(text: string, blanks: readonly CwordBlank[], asked: number): string | null {
  const marker = text.search(new RegExp(`\\[\\[${asked}\\]\\]`));
  if (marker < 0 || !blanks.some((b) => b.number === asked)) return null;
  const before = cwordFilledText(text.slice(0, marker), blanks, asked);
  const filled = cwordFilledText(text, blanks, asked);
  return sentenceAround(filled, before.length);
}
