// The pure rules of DropdownSelect: which entries it offers, where the menu
// opens and how the highlight moves.

export interface DropdownOption {
  key: string;
  text: string;
}

/** An entry of the open menu; the clearing entry picks the empty value. */
export interface DropdownEntry {
  key: string;
  text: string;
  clear: boolean;
}

export const clearEntryText = "선택 해제";

/** The options, plus "선택 해제" when something is selected and clearing is allowed. */
export function dropdownEntries(options: readonly DropdownOption[], value: string, required: boolean): DropdownEntry[] {
  const entries = options.map((o) => ({ key: o.key, text: o.text, clear: false }));
  if (value !== "" && !required) entries.push({ key: "", text: clearEntryText, clear: true });
  return entries;
}

/** Estimated menu height in pixels for this many options. */
export function estimatedMenuHeight(optionCount: number): number {
  return Math.min(optionCount + 1, 9) * 32 + 16;
}

/** The menu opens upwards only when it does not fit below and does fit better above. */
export function opensUpward(windowHeight: number, buttonTop: number, buttonBottom: number, optionCount: number): boolean {
  const height = estimatedMenuHeight(optionCount);
  const below = windowHeight - buttonBottom;
  const above = buttonTop;
  return below < height && above > height;
}

/** The highlight after an arrow key, clamped to the first and last entry. */
export function moveHighlight(index: number, delta: number, count: number): number {
  if (count <= 0) return 0;
  return Math.min(count - 1, Math.max(0, index + delta));
}

/** The entry highlighted when the menu opens: the current value's, else the first. */
export function initialHighlight(entries: readonly DropdownEntry[], value: string): number {
  const at = entries.findIndex((e) => !e.clear && e.key === value);
  return at < 0 ? 0 : at;
}
