// The review of due words: one card at a time, the word hidden in its
// sentence until the meaning is shown.
import { useEffect, useReducer } from "react";
import { errorText } from "../common/errorText";
import { usePressGuard } from "../common/pressGuard";
import { listWords, reviewWord } from "../data/vocabulary";
import { CheckIcon, CrossIcon, SpeakerIcon } from "../common/controlIcons";
import { flashcardsReducer, initialFlashcards } from "./flashcardsModel";
import { blankWordInContext, pronounceWord } from "./vocabularyText";

export function Flashcards({ onDone }: { onDone: () => void }) {
  const [state, dispatch] = useReducer(flashcardsReducer, initialFlashcards);
  const press = usePressGuard();

  useEffect(() => {
    let live = true;
    listWords(true).then(
      (cards) => live && dispatch({ type: "loaded", cards }),
      () => live && dispatch({ type: "loaded", cards: [] }),
    );
    return () => {
      live = false;
    };
  }, []);

  if (state.cards === null) return <p className="muted">불러오는 중…</p>;
  const card = state.cards[0];
  if (!card) {
    return (
      <div className="flashcards done">
        <p>{state.reviewed > 0 ? `${state.reviewed}개를 복습했습니다. 수고하셨습니다.` : "지금 복습할 단어가 없습니다."}</p>
        <button type="button" className="btn primary" onClick={onDone}>
          단어 목록으로
        </button>
      </div>
    );
  }

  const answer = (known: boolean) =>
    void press.run(async () => {
      dispatch({ type: "answering" });
      try {
        await reviewWord(card, known);
        dispatch({ type: "answered", known });
      } catch (e) {
        dispatch({ type: "answerFailed", error: errorText(e) });
      }
    });
  const synonyms = card.ai?.synonyms ?? [];
  return (
    <div className="flashcards">
      <p className="muted">남은 카드 {state.cards.length}장</p>
      <div className="flashcard">
        <div className="flashcard-word">
          <b>{card.word}</b>
          <button type="button" className="icon-btn" title="발음 듣기" onClick={() => pronounceWord(card.word)}>
            <SpeakerIcon />
          </button>
        </div>
        {card.context && <p className="flashcard-context">{state.revealed ? card.context : blankWordInContext(card.context, card.word)}</p>}
        {state.revealed ? (
          <>
            <p className="flashcard-meaning">{card.meaning}</p>
            {synonyms.length > 0 && <p className="muted">바꿔 쓰기: {synonyms.join(", ")}</p>}
            <div className="flashcard-actions">
              <button type="button" className="btn" disabled={state.saving} onClick={() => answer(false)}>
                <CrossIcon /> 모름
              </button>
              <button type="button" className="btn primary" disabled={state.saving} onClick={() => answer(true)}>
                <CheckIcon /> 알았음
              </button>
            </div>
          </>
        ) : (
          <button type="button" className="btn primary" onClick={() => dispatch({ type: "reveal" })}>
            뜻 보기
          </button>
        )}
        {state.error && <p className="error">{state.error}</p>}
      </div>
    </div>
  );
}
