// The practice screen of Writing and Speaking task sets: the task, a typed
// answer with a free-running clock, the recorder for Speaking, and the past
// entries of the task with their AI feedback. State changes go through
// `taskReducer` (taskModel.ts); loads and saves live in taskHooks.ts.
import { useMemo, useState } from "react";
import { flushSync } from "react-dom";
import { Icon } from "../common/icons";
import { formatClock } from "../data/format";
import type { PracticeEntry } from "../data/entries";
import type { StoredPassage } from "../data/sets";
import { AudioPlayer } from "./AudioPlayer";
import { FeedbackView } from "./FeedbackView";
import { sanitizeStoredHtml } from "./highlights";
import { BackIcon, ClockIcon } from "../common/controlIcons";
import { tipProps } from "../common/pressedTitle";
import { htmlText } from "../model/htmlContent";
import { taskTabLabel } from "./labels";
import { PrinterIcon } from "./printMenu";
import { TaskPrintSheet } from "./printSheets";
import { openPrintWindow } from "./printWindow";
import { Recorder } from "./Recorder";
import { SpeakButton } from "./SpeakButton";
import { useTaskActions, useTaskClock, useTaskLoader, useTaskState, type TaskActions, type TaskDispatch } from "./taskHooks";
import { countAnswerWords, formatDbTime, formatMmSs, isListenAndRepeatTask, taskHint } from "./taskHelpers";
import { currentAnswer, currentEntries, hasAnyAnswer, isUnevaluable, type TaskPlayerState } from "./taskModel";
import "./player.css";
import "./task.css";

export interface TaskPlayerProps {
  testId: number;
  onExit: () => void;
}

export function TaskPlayer({ testId, onExit }: TaskPlayerProps) {
  const [state, dispatch, autosave, live] = useTaskState(testId);
  const reloadEntries = useTaskLoader(testId, dispatch);
  useTaskClock(state.running, dispatch);
  const actions = useTaskActions(live, dispatch, reloadEntries);
  const [printing, setPrinting] = useState(false);
  const { set } = state;

  if (state.loadError !== null) {
    return (
      <section className="content player-message">
        <p className="error">{state.loadError}</p>
      </section>
    );
  }
  if (!set || !state.opened) {
    return (
      <section className="content">
        <p className="sub">불러오는 중…</p>
      </section>
    );
  }
  const passage = set.passages[state.passageIdx];
  const answer = currentAnswer(state);
  const clockLabel = state.running ? "시계 멈춤" : "시계 시작";

  const print = () => {
    flushSync(() => setPrinting(true));
    void openPrintWindow();
    setPrinting(false);
  };

  return (
    <div className="practice task-player">
      <div className="player-bar">
        <button type="button" className="btn back" onClick={onExit}>
          <BackIcon /> 목록
        </button>
        <span className="player-title" title={set.title}>{set.title}</span>
        {passage && <span className="chip task-hint">{taskHint(set.kind, passage.title)}</span>}
        <span className="timer task-clock">
          <ClockIcon /> {formatMmSs(state.clock)}
        </span>
        <button type="button" className="btn clock-toggle" {...tipProps(clockLabel)} aria-label={clockLabel} onClick={() => dispatch({ type: "toggleClock" })}>
          {state.running ? "❚❚" : "▶"}
        </button>
        <button type="button" className="btn clock-reset" title="시계 처음으로" onClick={() => dispatch({ type: "resetClock" })}>
          ↺
        </button>
        <button type="button" className="btn ghost icon-btn task-print" {...tipProps("과제와 모범 답안 인쇄 (쓰던 답안이 있으면 함께)")} aria-label="인쇄" onClick={print}>
          <PrinterIcon />
        </button>
        {set.passages.length > 1 && (
          <div className="passage-tabs" role="tablist">
            {set.passages.map((p, i) => (
              <button
                key={p.id}
                type="button"
                role="tab"
                aria-selected={i === state.passageIdx}
                className={`tab${i === state.passageIdx ? " on" : ""}`}
                {...tipProps(p.title ?? undefined)}
                onClick={() => dispatch({ type: "selectTask", index: i })}
              >
                {taskTabLabel(p.title, i, set.passages.length, set.kind === "speaking" ? "Part" : "Task")}
              </button>
            ))}
          </div>
        )}
      </div>
      {passage && (
        <div className="split lookup-zone task-split" data-test-id={set.id}>
          <TaskColumn state={state} passage={passage} speaking={set.kind === "speaking"} dispatch={dispatch} />
          <div className="answer-col">
            {set.kind === "speaking" && (
              <>
                <Recorder key={passage.id} part={passage.title ?? ""} busy={state.recorderBusy} onSubmit={actions.saveRecording} />
                {state.recorderError !== "" && <p className="error recorder-error">{state.recorderError}</p>}
              </>
            )}
            <textarea
              className="task-answer"
              spellCheck={false}
              value={answer}
              placeholder={
                set.kind === "speaking"
                  ? "말할 내용을 메모하거나, 답변을 글로 적어 보십시오. 실제 시험처럼 소리 내어 말한 뒤 기록해도 좋습니다."
                  : "여기에 답안을 작성해 주십시오. 첫 글자를 입력하면 시계가 시작됩니다."
              }
              onChange={(e) => dispatch({ type: "type", text: e.target.value })}
            />
            <div className="toolbar task-toolbar">
              <span className="word-count">{countAnswerWords(answer)}단어</span>
              <span className="spacer" />
              <button
                type="button"
                className="btn save-btn"
                disabled={!hasAnyAnswer(state)}
                {...tipProps("쓰던 답안을 저장합니다. 목록으로 나갔다가 다시 열면 이어서 쓸 수 있습니다.")}
                onClick={() => void autosave.saveNow()}
              >
                {autosave.savedAt ? `임시저장됨 · ${formatClock(autosave.savedAt)}` : "임시저장"}
              </button>
              <button type="button" className="btn entry-save" disabled={answer.trim() === ""} onClick={() => void actions.saveAnswer(false)}>
                <span aria-hidden="true">✓</span> 기록 저장
              </button>
              <button
                type="button"
                className="btn primary entry-feedback"
                disabled={answer.trim() === ""}
                {...tipProps("저장한 뒤 설정에서 고른 AI로 첨삭합니다")}
                onClick={() => void actions.saveAnswer(true)}
              >
                <span aria-hidden="true">✦</span> 저장하고 AI 첨삭
              </button>
            </div>
            {state.saveError !== "" && <p className="error save-error">{state.saveError}</p>}
            {state.notice !== "" && <p className="sub task-notice">{state.notice}</p>}
            {state.draftCheckError !== "" && <p className="error draft-check-error">{state.draftCheckError}</p>}
            {autosave.error && <p className="error draft-error">{autosave.error}</p>}
            <EntryList state={state} dispatch={dispatch} actions={actions} />
          </div>
        </div>
      )}
      {printing && passage && (
        <TaskPrintSheet test={set} draft={{ index: state.passageIdx, text: answer }} />
      )}
    </div>
  );
}

function TaskColumn({ state, passage, speaking, dispatch }: { state: TaskPlayerState; passage: StoredPassage; speaking: boolean; dispatch: TaskDispatch }) {
  const repeat = isListenAndRepeatTask(passage.title);
  const hidden = repeat && !state.revealed.includes(passage.id);
  const bodyHtml = useMemo(() => sanitizeStoredHtml(passage.bodyHtml), [passage.bodyHtml]);
  const sampleHtml = useMemo(() => (passage.sampleHtml ? sanitizeStoredHtml(passage.sampleHtml) : null), [passage.sampleHtml]);
  return (
    <div className="passage-col task-col">
      {passage.title && <h2 className="passage-title">{passage.title}</h2>}
      {speaking &&
        (passage.audio ? (
          <AudioPlayer source={passage.audio} />
        ) : (
          <SpeakButton text={htmlText(passage.bodyHtml)} label={repeat ? "문장 듣기" : "질문 듣기"} />
        ))}
      {hidden ? (
        <div className="repeat-hidden">
          <p className="sub">실제 시험처럼 문장은 보이지 않습니다. 듣고 녹음한 뒤 확인하세요.</p>
          <button type="button" className="btn reveal" onClick={() => dispatch({ type: "reveal", passageId: passage.id })}>
            <Icon name="eye" size={14} /> 문장 보기
          </button>
        </div>
      ) : (
        <div className="passage-text task-body" dangerouslySetInnerHTML={{ __html: bodyHtml }} />
      )}
      {sampleHtml !== null && (
        <div className="model-answer">
          <button type="button" className="btn model-toggle" onClick={() => dispatch({ type: "toggleModel" })}>
            <Icon name="document" size={14} /> 모범 답안 {state.showModel ? "숨기기" : "보기"}
          </button>
          {state.showModel && <div className="passage-text" dangerouslySetInnerHTML={{ __html: sampleHtml }} />}
        </div>
      )}
    </div>
  );
}

function entryLine(entry: PracticeEntry, expanded: boolean): string {
  const overall = (entry.feedback?.feedback as { overall?: unknown } | undefined)?.overall;
  return [
    `${entry.wordCount}단어`,
    entry.durationSec ? ` · ${formatMmSs(entry.durationSec)}` : "",
    typeof overall === "number" ? ` · AI 예상 Band ${overall.toFixed(1)}` : "",
    " ·",
    " ",
    expanded ? "접기" : "눌러서 펼치기",
  ].join("");
}

function EntryList({ state, dispatch, actions }: { state: TaskPlayerState; dispatch: TaskDispatch; actions: TaskActions }) {
  const entries = currentEntries(state);
  return (
    <div className="entries-col">
      <h3>지난 기록</h3>
      {state.listError !== "" && <p className="error list-error">{state.listError}</p>}
      {entries.map((entry) => {
        const expanded = state.expandedId === entry.id;
        const busy = state.busyIds.includes(entry.id);
        const error = state.entryErrors[entry.id];
        return (
          <div key={entry.id} className={`entry${expanded ? " open" : ""}`} data-entry-id={entry.id}>
            <div className="entry-row" role="button" tabIndex={0} onClick={() => dispatch({ type: "toggleEntry", id: entry.id })}>
              <span className="entry-time">{formatDbTime(entry.createdAt)}</span>
              <span className="entry-line">{entryLine(entry, expanded)}</span>
            </div>
            <div className="entry-buttons">
              {!isUnevaluable(entry) && (
                <button
                  type="button"
                  className="btn entry-ai"
                  disabled={busy}
                  onClick={() => void actions.askFeedback({ id: entry.id, body: entry.body, words: entry.wordCount, audio: entry.audio })}
                >
                  {busy ? "첨삭 중…" : entry.feedback ? "다시 첨삭" : "AI 첨삭"}
                </button>
              )}
              <button type="button" className="btn ghost entry-delete" title="이 기록 삭제" aria-label="이 기록 삭제" onClick={() => void actions.deleteEntry(entry.id)}>
                ✕
              </button>
            </div>
            {expanded && (
              <div className="entry-detail">
                {entry.audio && <AudioPlayer source={entry.audio} />}
                <pre className="entry-body">{entry.body}</pre>
                {busy && <p className="sub">AI가 답안을 읽고 있습니다. 모델에 따라 1–3분 걸릴 수 있습니다.</p>}
                {error && <p className="error entry-error">{error}</p>}
                {!busy && entry.feedback && <FeedbackView data={entry.feedback} />}
              </div>
            )}
            {!expanded && error && <p className="error entry-error">{error}</p>}
          </div>
        );
      })}
    </div>
  );
}
