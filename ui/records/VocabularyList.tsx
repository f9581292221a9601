// The vocabulary tab: saved words with search, meaning edits and deletion,
// the sets most words came from, and the way into today's flash cards.
import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { useDebouncedValue } from "../common/debouncedValue";
import { useLatestCallback } from "../common/latestCallback";
import { productProfile } from "../common/productProfile";
import {
  countDueAt,
  databaseTimeNow,
  deleteWord,
  listWords,
  setWordMeaning,
  topWordSets,
  type VocabWord,
  type WordSetCount,
} from "../data/vocabulary";
import { SpeakerIcon } from "../common/controlIcons";
import { Flashcards } from "./Flashcards";
import { pronounceWord } from "./vocabularyText";

/** How long typing in the search field must pause before the list follows it. */
const searchSettleMs = 150;

/** Words whose word or meaning holds the query (trimmed, any case); all words for an empty query. */
export function filterWords(words: readonly VocabWord[], query: string): VocabWord[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...words];
  return words.filter((w) => w.word.includes(q) || w.meaning.toLowerCase().includes(q));
}

const WordRow = memo(function WordRow({ word, onOpenTest, onChanged }: { word: VocabWord; onOpenTest: (id: number) => void; onChanged: () => void }) {
  const [editing, setEditing] = useState<string | null>(null);
  const synonyms = word.ai?.synonyms ?? [];
  const store = (meaning: string) => {
    setEditing(null);
    setWordMeaning(word.id, meaning).then(onChanged, () => {});
  };
  return (
    <li className="word-row">
      <div className="word-head">
        <b>{word.word}</b>
        {editing === null ? (
          <span className="word-meaning">{word.meaning}</span>
        ) : (
          <input
            autoFocus
            className="word-meaning-edit"
            value={editing}
            onChange={(e) => setEditing(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") store(editing);
              if (e.key === "Escape") setEditing(null);
            }}
          />
        )}
      </div>
      {word.context && <p className="word-context">{word.context}</p>}
      {synonyms.length > 0 && <p className="muted">바꿔 쓰기: {synonyms.join(", ")}</p>}
      <div className="word-actions">
        {word.testId !== null && word.testTitle !== null && (
          <button type="button" className="link-btn" onClick={() => onOpenTest(word.testId!)}>
            {word.testTitle}
          </button>
        )}
        <span className="spacer" />
        <button type="button" className="btn ghost" onClick={() => pronounceWord(word.word)}>
          <SpeakerIcon /> 발음 듣기
        </button>
        <button type="button" className="btn ghost" onClick={() => setEditing(word.meaning)}>
          뜻 고치기
        </button>
        <button type="button" className="btn ghost" onClick={() => deleteWord(word.id).then(onChanged, () => {})}>
          삭제
        </button>
      </div>
    </li>
  );
});

const WordList = memo(function WordList({ words, onOpenTest, onChanged }: { words: VocabWord[]; onOpenTest: (id: number) => void; onChanged: () => void }) {
  return (
    <ul className="word-list">
      {words.map((word) => (
        <WordRow key={word.id} word={word} onOpenTest={onOpenTest} onChanged={onChanged} />
      ))}
    </ul>
  );
});

export function VocabularyList({ onOpenTest }: { onOpenTest: (id: number) => void }) {
  const [words, setWords] = useState<VocabWord[]>([]);
  const [sets, setSets] = useState<WordSetCount[]>([]);
  const [query, setQuery] = useState("");
  const [reviewing, setReviewing] = useState(false);
  // The field shows each key at once; the list follows once typing pauses, in a render that keys interrupt.
  const listQuery = useDebouncedValue(query, searchSettleMs);
  const shown = useMemo(() => filterWords(words, listQuery), [words, listQuery]);
  const openTest = useLatestCallback(onOpenTest);
  const due = useMemo(() => countDueAt(words, databaseTimeNow()), [words]);

  const reload = useCallback(() => {
    listWords().then(setWords, () => {});
    topWordSets().then(setSets, () => setSets([]));
  }, []);
  useEffect(reload, [reload]);

  if (reviewing) {
    return (
      <Flashcards
        onDone={() => {
          setReviewing(false);
          reload();
        }}
      />
    );
  }
  return (
    <section className="vocabulary">
      <div className="records-section-head">
        <h2>단어장</h2>
        <button type="button" className="btn primary" disabled={due === 0} onClick={() => setReviewing(true)}>
          오늘의 복습 {due}개
        </button>
      </div>
      <p className="records-hint muted">
        {productProfile.copy.wordSource} 단어를 더블클릭해 "단어장에 추가"를 누르면 여기에 모입니다. 복습은 저장한 문장에서 단어를 가린 채
        진행되고, 1·3·7·15·30일 간격으로 다시 나옵니다.
      </p>
      {words.length > 0 && (
        <div className="word-search">
          <input placeholder="단어나 뜻으로 찾기" value={query} onChange={(e) => setQuery(e.target.value)} />
          <span className="muted">{words.length}개</span>
        </div>
      )}
      {sets.length > 0 && (
        <div className="word-sets">
          <span className="muted">단어를 많이 저장한 세트:</span>
          {sets.map((set) => (
            <button key={set.testId} type="button" className="chip" title={productProfile.copy.reopenSet} onClick={() => onOpenTest(set.testId)}>
              {set.title} · {set.count}개
            </button>
          ))}
        </div>
      )}
      {words.length === 0 ? (
        <p className="muted">아직 저장한 단어가 없습니다.</p>
      ) : (
        <WordList words={shown} onOpenTest={openTest} onChanged={reload} />
      )}
    </section>
  );
}
