// The word pop-up: a double-click on an English word inside a look-up zone
// opens a card with its dictionary entry, its pronunciation, the AI's reading
// of it in this sentence and a button that saves it to the vocabulary list.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState } from "react";
import { afterNextPaint } from "../common/afterPaint";
import { usePressedTitle } from "../common/pressedTitle";
import { usePressGuard } from "../common/pressGuard";
import { productProfile } from "../common/productProfile";
import { dictionaryAttribution, lookupLoaded, lookupWord, preloadDictionary, readSelection, speakWord, type DictEntry } from "../data/dictionary";
import { findWord, saveWord } from "../data/vocabulary";
import { CrossIcon, SpeakerIcon } from "../common/controlIcons";
import { BookmarkCheckIcon, BookmarkPlusIcon, SparkIcon } from "./aiIcons";
import { errorText } from "./client";
import { loadAiSettings } from "./settings";
import { askWordHelp } from "./wordHelp";
import {
  closedPopup,
  currentMeaning,
  displayWord,
  isSaved,
  placeCard,
  pronunciation,
  wordPopupReducer,
  type CardPosition,
  type WordPopupAction,
  type WordPopupState,
} from "./wordPopupModel";

/** Document listeners for opening and closing; they read the latest state through the ref. */
function useDocumentEvents(stateRef: { current: WordPopupState }, cardRef: { current: HTMLElement | null }, dispatch: (a: WordPopupAction) => void) {
  useEffect(() => {
    // In the background, but after the first frame: parsing the file is the longest step of the start.
    const cancelPreload = afterNextPaint(preloadDictionary);
    const onDoubleClick = () => {
      const selection = readSelection();
      if (!selection) return;
      // With the dictionary in memory the card opens with its entry in one render.
      dispatch({ type: "open", selection, entry: lookupLoaded(selection.word) });
    };
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === "Escape" && stateRef.current.selection) dispatch({ type: "close" });
    };
    const onMouseDown = (e: MouseEvent) => {
      if (!stateRef.current.selection) return;
      if (cardRef.current && e.target instanceof Node && cardRef.current.contains(e.target)) return;
      dispatch({ type: "close" });
    };
    document.addEventListener("dblclick", onDoubleClick);
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("mousedown", onMouseDown);
    return () => {
      cancelPreload();
      document.removeEventListener("dblclick", onDoubleClick);
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("mousedown", onMouseDown);
    };
  }, [stateRef, cardRef, dispatch]);
}

/** Starts the look-up and the vocabulary check of each opening; late answers carry the old token. */
function useOpeningRequests(state: WordPopupState, dispatch: (a: WordPopupAction) => void) {
  const { token, selection, entry } = state;
  const entryKnown = entry !== undefined;
  useEffect(() => {
    if (!selection || entryKnown) return;
    lookupWord(selection.word).then(
      (found) => dispatch({ type: "entry", token, entry: found }),
      () => dispatch({ type: "entry", token, entry: null }),
    );
    // Only the opening itself starts a look-up; its answer must not start another.
  }, [token, selection, dispatch]);
  useEffect(() => {
    if (!selection) return;
    const word = selection.word;
    findWord(word).then(
      (row) => row && dispatch({ type: "savedForm", token, word: row.word }),
      () => {},
    );
  }, [token, selection, dispatch]);
  // The headword of an inflected form is checked too: "cities" counts as saved when "city" is.
  const headword = entry?.word;
  useEffect(() => {
    if (!selection || !headword || headword === selection.word.toLowerCase()) return;
    findWord(headword).then(
      (row) => row && dispatch({ type: "savedForm", token, word: row.word }),
      () => {},
    );
  }, [token, selection, headword, dispatch]);
}

function Senses({ entry }: { entry: DictEntry | null | undefined }) {
  if (entry === undefined) return <p className="muted">찾는 중…</p>;
  if (entry === null) return <p className="muted">오프라인 사전에 없는 단어입니다. AI 문맥 풀이를 이용해 보십시오.</p>;
  return (
    <>
      {entry.senses.slice(0, 3).map((sense, i) => (
        <div key={i} className="lookup-sense">
          {sense.pos && <span className="lookup-pos">{sense.pos}</span>}
          <ol>
            {sense.glosses.slice(0, 3).map((gloss, j) => (
              <li key={j}>{gloss}</li>
            ))}
          </ol>
          {i === 0 && sense.example && <p className="lookup-example">{sense.example}</p>}
        </div>
      ))}
    </>
  );
}

function HelpBlock({ state }: { state: WordPopupState }) {
  const help = state.help;
  if (!help) return null;
  return (
    <div className="lookup-ai">
      <p className="lookup-ai-title">
        <SparkIcon /> 이 문장에서: <b>{help.meaning}</b>
      </p>
      {help.explanation && <p>{help.explanation}</p>}
      {help.synonyms.length > 0 && (
        <p>
          <span className="muted">바꿔 쓰기</span> {help.synonyms.join(", ")}
        </p>
      )}
      {help.collocations.length > 0 && (
        <p>
          <span className="muted">자주 쓰는 조합</span> {help.collocations.join(", ")}
        </p>
      )}
      {help.example && <p className="lookup-example">{help.example}</p>}
    </div>
  );
}

export function WordPopup() {
  const [state, dispatch] = useReducer(wordPopupReducer, closedPopup);
  const [position, setPosition] = useState<CardPosition>({ left: 0, top: 0 });
  const stateRef = useRef(state);
  stateRef.current = state;
  const cardRef = useRef<HTMLDivElement | null>(null);
  useDocumentEvents(stateRef, cardRef, dispatch);
  useOpeningRequests(state, dispatch);

  const { selection, entry, help, busy, error } = state;
  useLayoutEffect(() => {
    const card = cardRef.current;
    if (!selection || !card) return;
    setPosition(placeCard(selection.rect, { width: card.offsetWidth, height: card.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }));
  }, [selection, entry, help, busy, error]);

  const word = displayWord(state);
  const meaning = currentMeaning(state);
  const saved = isSaved(state);
  const speakTip = usePressedTitle("발음 듣기");
  const aiTip = usePressedTitle("설정에서 고른 AI로 이 문장 속 뜻을 풉니다", busy);

  // One ask per opened word at a time; a word opened since asks at once.
  const { run: runPress } = usePressGuard();
  const askHelp = useCallback(() => {
    const { token, selection: open } = stateRef.current;
    if (!open) return;
    void runPress(async () => {
      dispatch({ type: "helpStart", token });
      try {
        dispatch({ type: "helpDone", token, help: await askWordHelp(loadAiSettings(), displayWord(stateRef.current), open.sentence) });
      } catch (e) {
        dispatch({ type: "helpFailed", token, error: errorText(e) });
      }
    }, token);
  }, [runPress]);

  const save = useCallback(() => {
    const current = stateRef.current;
    const open = current.selection;
    if (!open) return;
    const headword = displayWord(current);
    saveWord({ word: headword, meaning: currentMeaning(current), context: open.sentence, testId: open.testId, ai: current.help }).then(
      () => dispatch({ type: "savedForm", token: current.token, word: headword }),
      () => {},
    );
  }, []);

  if (!selection) return null;
  const ipa = pronunciation(entry);
  return (
    <div ref={cardRef} className="lookup" role="dialog" aria-label={`${word} 뜻`} style={{ left: position.left, top: position.top }}>
      <div className="lookup-head">
        <span className="lookup-word">{word}</span>
        {ipa && <span className="lookup-ipa">{ipa}</span>}
        <button type="button" className="icon-btn" {...speakTip} aria-label="발음 듣기" onClick={() => speakWord(word, productProfile.speechLang)}>
          <SpeakerIcon />
        </button>
        <span className="spacer" />
        <button type="button" className="icon-btn" title="닫기 (Esc)" onClick={() => dispatch({ type: "close" })}>
          <CrossIcon />
        </button>
      </div>
      {word !== selection.word.toLowerCase() && (
        <p className="muted lookup-form">
          {selection.word} → {word}
        </p>
      )}
      <div className="lookup-body">
        <Senses entry={entry} />
      </div>
      <HelpBlock state={state} />
      {error && <p className="error">{error}</p>}
      <div className="lookup-actions">
        <button type="button" className="btn" {...aiTip} disabled={busy} onClick={askHelp}>
          <SparkIcon /> {busy ? "풀이 중…" : help ? "다시 풀이" : "AI 문맥 풀이"}
        </button>
        <button type="button" className="btn primary" disabled={!meaning} onClick={save}>
          {saved ? <BookmarkCheckIcon /> : <BookmarkPlusIcon />} {saved ? "단어장에 있음" : "단어장에 추가"}
        </button>
      </div>
      <p className="lookup-credit">{dictionaryAttribution}</p>
    </div>
  );
}
