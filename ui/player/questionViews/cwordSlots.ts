// Complete the Words blanks are "[[n]]" markers inside the passage body.

export const cwordMarkerPattern = /\[\[(\d+)\]\]/g;

/** The body with every marker turned into an empty slot element carrying its number. */
export function withCwordSlots(bodyHtml: string): string {
  return bodyHtml.replace(cwordMarkerPattern, (_m, n: string) => `<span class="cword-slot" data-n="${n}"></span>`);
}

/** The instruction line of a Complete the Words passage: its first group's, or the standard one. */
export function cwordInstructions(groups: readonly { instructions: string | null }[]): string {
  return groups[0]?.instructions || "Fill in the missing letters in the paragraph.";
}
