// The flash-card round: the due words as a queue, the shown meaning, the count
// of reviews and the last failure.
import type { VocabWord } from "../data/vocabulary";

export interface FlashcardsState {
  cards: VocabWord[] | null;
  revealed: boolean;
  reviewed: number;
  /** A review is being written; the answer buttons wait for it. */
  saving: boolean;
  error: string | null;
}

export const initialFlashcards: FlashcardsState = { cards: null, revealed: false, reviewed: 0, saving: false, error: null };

export type FlashcardsAction =
  | { type: "loaded"; cards: VocabWord[] }
  | { type: "reveal" }
  | { type: "answering" }
  | { type: "answered"; known: boolean }
  | { type: "answerFailed"; error: string };

export function flashcardsReducer(state: FlashcardsState, action: FlashcardsAction): FlashcardsState {
  switch (action.type) {
    case "loaded":
      return { ...initialFlashcards, cards: action.cards };
    case "reveal":
      return { ...state, revealed: true };
    case "answering":
      return { ...state, saving: true, error: null };
    case "answered": {
      const [card, ...rest] = state.cards ?? [];
      if (!card) return state;
      // A card not known comes again at the end of this round, with its interval cleared.
      const cards = action.known ? rest : [...rest, { ...card, intervalDays: null }];
      return { ...state, cards, revealed: false, reviewed: state.reviewed + 1, saving: false };
    }
    case "answerFailed":
      // The card stays where it is and nothing is counted.
      return { ...state, saving: false, error: action.error };
  }
}
