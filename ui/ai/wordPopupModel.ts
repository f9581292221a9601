// The word pop-up's state and its changes. Every opening gets a token; an
// answer carries the token of the opening that asked, and answers of an older
// opening are dropped.
import { ipaText, type DictEntry, type SelectionRect, type WordSelection } from "../data/dictionary";
import type { WordHelp } from "../data/vocabulary";

export interface WordPopupState {
  token: number;
  selection: WordSelection | null;
  /** undefined while the look-up runs; null when the word is not in the dictionary or the look-up failed. */
  entry: DictEntry | null | undefined;
  help: WordHelp | null;
  busy: boolean;
  error: string | null;
  /** Which of the selected form and the headword were found in the vocabulary list. */
  savedForms: readonly string[];
}

export const closedPopup: WordPopupState = {
  token: 0,
  selection: null,
  entry: undefined,
  help: null,
  busy: false,
  error: null,
  savedForms: [],
};

export type WordPopupAction =
  | { type: "open"; selection: WordSelection; entry?: DictEntry | null }
  | { type: "close" }
  | { type: "entry"; token: number; entry: DictEntry | null }
  | { type: "savedForm"; token: number; word: string }
  | { type: "helpStart"; token: number }
  | { type: "helpDone"; token: number; help: WordHelp }
  | { type: "helpFailed"; token: number; error: string };

export function wordPopupReducer(state: WordPopupState, action: WordPopupAction): WordPopupState {
  if (action.type === "open") return { ...closedPopup, token: state.token + 1, selection: action.selection, entry: action.entry };
  if (action.type === "close") return state.selection ? { ...closedPopup, token: state.token + 1 } : state;
  if (action.token !== state.token || !state.selection) return state;
  switch (action.type) {
    case "entry":
      return { ...state, entry: action.entry };
    case "savedForm":
      return state.savedForms.includes(action.word) ? state : { ...state, savedForms: [...state.savedForms, action.word] };
    case "helpStart":
      return { ...state, busy: true, error: null };
    case "helpDone":
      return { ...state, busy: false, help: action.help };
    case "helpFailed":
      return { ...state, busy: false, error: action.error };
  }
}

/** The headword when one was found, else the selected word in lower case. */
export function displayWord(state: WordPopupState): string {
  return state.entry?.word ?? state.selection?.word.toLowerCase() ?? "";
}

/** The AI's meaning when there is help, else the first two glosses of the first sense, else "". */
export function currentMeaning(state: WordPopupState): string {
  if (state.help) return state.help.meaning;
  return state.entry?.senses[0]?.glosses.slice(0, 2).join("; ") ?? "";
}

/** Saved when either the selected form or the headword is in the vocabulary list. */
export function isSaved(state: WordPopupState): boolean {
  const forms = [state.selection?.word.toLowerCase(), displayWord(state)];
  return state.savedForms.some((word) => forms.includes(word));
}

/** The pronunciation of the first sense that has one, between one pair of slashes; "" when none has. */
export function pronunciation(entry: DictEntry | null | undefined): string {
  const sense = entry?.senses.find((s) => s.ipa.trim() !== "");
  return sense ? ipaText(sense.ipa) : "";
}

export interface CardPosition {
  left: number;
  top: number;
}

/** Below the word when the card fits there, else above it; always 8 pixels inside the window. */
export function placeCard(rect: SelectionRect, card: { width: number; height: number }, view: { width: number; height: number }): CardPosition {
  const centre = rect.left + rect.width / 2;
  const left = Math.max(8, Math.min(centre - card.width / 2, view.width - card.width - 8));
  const below = rect.bottom + 8;
  const top = below + card.height < view.height - 8 ? below : Math.max(8, rect.top - card.height - 8);
  return { left, top };
}
