// The wrong-answer notes tab: its list, the show-all flag, the row whose memo
// is being edited, the rows whose write is running, the transient message and
// the error of the last failed write.
import type { WrongAnswerNote } from "../data/notes";

export interface NotesState {
  notes: WrongAnswerNote[] | null;
  showAll: boolean;
  editing: { questionId: number; text: string } | null;
  busy: readonly number[];
  message: string | null;
  error: string | null;
}

export const initialNotes: NotesState = { notes: null, showAll: false, editing: null, busy: [], message: null, error: null };

export type NotesAction =
  | { type: "loaded"; notes: WrongAnswerNote[] }
  | { type: "showAll"; value: boolean }
  | { type: "editMemo"; questionId: number; text: string }
  | { type: "closeMemo" }
  | { type: "busy"; questionId: number; value: boolean }
  | { type: "message"; text: string | null }
  | { type: "writeFailed"; error: string };

export function notesReducer(state: NotesState, action: NotesAction): NotesState {
  switch (action.type) {
    case "loaded":
      return { ...state, notes: action.notes };
    case "showAll":
      return { ...state, showAll: action.value };
    case "editMemo":
      return { ...state, editing: { questionId: action.questionId, text: action.text } };
    case "closeMemo":
      return { ...state, editing: null };
    case "busy": {
      // A new write clears the failure of the last one.
      const others = state.busy.filter((id) => id !== action.questionId);
      return action.value ? { ...state, busy: [...others, action.questionId], error: null } : { ...state, busy: others };
    }
    case "writeFailed":
      return { ...state, error: action.error };
    case "message":
      return { ...state, message: action.text };
  }
}
