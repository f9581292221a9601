// The notes tab: wrong answers still to review, with memo, retry and "learned".
import { memo, useCallback, useEffect, useReducer, useRef, useState } from "react";
import { WrongAnswerExplanation } from "../ai/WrongAnswerExplanation";
import { errorText } from "../common/errorText";
import { keepsTypingFocus } from "../common/typingFocus";
import { useLatestCallback } from "../common/latestCallback";
import { labelOf, questionTypeLabels } from "../data/labels";
import { listWrongAnswers, markLearned, saveNoteMemo, type WrongAnswerNote } from "../data/notes";
import { initialNotes, notesReducer, type NotesAction } from "./notesModel";
import { NoteIcon } from "../common/controlIcons";

/** How long the "shown again in N days" line stays. */
export const learnedMessageMs = 2000;

interface RowProps {
  note: WrongAnswerNote;
  busy: boolean;
  /** The memo's text when its editor was opened; null while it is closed. */
  editing: string | null;
  dispatch: (action: NotesAction) => void;
  onOpenTest: (id: number) => void;
  onLearned: (note: WrongAnswerNote) => void;
  /** Stores `text`, what the field holds at the press; `unchanged` tells whether it still holds just that. */
  onSaveMemo: (note: WrongAnswerNote, text: string, unchanged: () => boolean) => void;
}

/**
 * The memo's editor: it keeps the text being typed, so a key renders the field
 * alone. The field takes keys while its memo is stored, and a memo typed on
 * after the press keeps the editor open.
 */
function MemoField({ note, initial, busy, dispatch, onSaveMemo }: { note: WrongAnswerNote; initial: string } & Pick<RowProps, "busy" | "dispatch" | "onSaveMemo">) {
  const field = useRef<HTMLInputElement>(null);
  const [text, setText] = useState(initial);
  const save = () => {
    const input = field.current;
    if (!input || busy) return;
    const stored = input.value;
    onSaveMemo(note, stored, () => input.value === stored);
  };
  return (
    <div className="note-memo-edit">
      <input
        ref={field}
        autoFocus
        value={text}
        placeholder="왜 틀렸는지 적어 두세요 (예: 패러프레이즈를 못 알아챔)"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") save();
          if (e.key === "Escape") dispatch({ type: "closeMemo" });
        }}
      />
      <button type="button" className="btn" disabled={busy} {...keepsTypingFocus(save)}>
        저장
      </button>
    </div>
  );
}

const NoteRow = memo(function NoteRow({ note, busy, editing, dispatch, onOpenTest, onLearned, onSaveMemo }: RowProps) {
  return (
    <li className="note-row">
      <div className="note-meta muted">
        {note.testTitle} · {note.number}번 · {labelOf(questionTypeLabels, note.type)}
        {note.misses > 1 && <span className="badge">{note.misses}회 틀림</span>}
      </div>
      {note.prompt && <p className="note-prompt">{note.prompt}</p>}
      <p className="note-answers">
        내 답 <s>{note.userAnswer || "(빈칸)"}</s> 정답 <b>{note.answer.join(" / ")}</b>
      </p>
      <WrongAnswerExplanation questionId={note.questionId} userAnswer={note.userAnswer} />
      {editing !== null ? (
        <MemoField note={note} initial={editing} busy={busy} dispatch={dispatch} onSaveMemo={onSaveMemo} />
      ) : (
        note.memo && <p className="note-memo">메모: {note.memo}</p>
      )}
      <div className="note-actions">
        <button
          type="button"
          className="icon-btn"
          title="메모"
          disabled={busy}
          onClick={() => dispatch({ type: "editMemo", questionId: note.questionId, text: note.memo ?? "" })}
        >
          <NoteIcon />
        </button>
        <button type="button" className="btn" onClick={() => onOpenTest(note.testId)}>
          다시 풀기
        </button>
        <button type="button" className="btn primary" disabled={busy} onClick={() => onLearned(note)}>
          익혔음
        </button>
      </div>
    </li>
  );
});

export function WrongAnswerNotes({ onOpenTest }: { onOpenTest: (id: number) => void }) {
  const [state, dispatch] = useReducer(notesReducer, initialNotes);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const showAll = state.showAll;
  const showAllRef = useRef(showAll);
  showAllRef.current = showAll;

  const reload = useCallback(() => {
    const wanted = showAllRef.current;
    listWrongAnswers(wanted).then(
      (notes) => showAllRef.current === wanted && dispatch({ type: "loaded", notes }),
      () => {},
    );
  }, []);

  useEffect(reload, [reload, showAll]);
  useEffect(() => () => clearTimeout(messageTimer.current), []);

  const write = (note: WrongAnswerNote, run: () => Promise<void>) => {
    dispatch({ type: "busy", questionId: note.questionId, value: true });
    run()
      .catch((error) => dispatch({ type: "writeFailed", error: errorText(error) }))
      .finally(() => {
        dispatch({ type: "busy", questionId: note.questionId, value: false });
        reload();
      });
  };

  const onLearned = useLatestCallback((note: WrongAnswerNote) =>
    write(note, async () => {
      const days = await markLearned(note.questionId);
      dispatch({ type: "message", text: `${days}일 뒤에 다시 보여 드립니다.` });
      clearTimeout(messageTimer.current);
      messageTimer.current = setTimeout(() => dispatch({ type: "message", text: null }), learnedMessageMs);
    }),
  );

  const onSaveMemo = useLatestCallback((note: WrongAnswerNote, text: string, unchanged: () => boolean) =>
    write(note, async () => {
      await saveNoteMemo(note.questionId, text);
      if (unchanged()) dispatch({ type: "closeMemo" });
    }),
  );
  const openTest = useLatestCallback(onOpenTest);

  const notes = state.notes ?? [];
  return (
    <section className="notes">
      <div className="records-section-head">
        <h2>오답 노트</h2>
        <label className="check">
          <input type="checkbox" checked={showAll} onChange={(e) => dispatch({ type: "showAll", value: e.target.checked })} /> 복습 예정도 보기
        </label>
      </div>
      <p className="records-hint muted">
        가장 최근 풀이에서 틀린 문항입니다. "익혔음"을 누르면 1·3·7·15·30일 간격으로 다시 나타나고, 다시 풀어 맞히면 사라집니다.
      </p>
      {state.message && (
        <p className="notice" role="status">
          {state.message}
        </p>
      )}
      {state.error && <p className="error">{state.error}</p>}
      {state.notes !== null && notes.length === 0 && <p className="muted">지금 복습할 오답이 없습니다.</p>}
      <ul className="note-list">
        {notes.map((note) => (
          <NoteRow
            key={note.questionId}
            note={note}
            busy={state.busy.includes(note.questionId)}
            editing={state.editing?.questionId === note.questionId ? state.editing.text : null}
            dispatch={dispatch}
            onOpenTest={openTest}
            onLearned={onLearned}
            onSaveMemo={onSaveMemo}
          />
        ))}
      </ul>
    </section>
  );
}
