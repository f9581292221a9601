// The practice screen of Writing and Speaking task sets: the task, a typed
// answer with a free-running clock, the recorder for Speaking, and the past
// entries of the task with their AI feedback. State changes go through
// `taskReducer` (taskModel.ts); loads and saves live in taskHooks.ts.
import { memo, useCallback, useMemo, useState } from "react";
import { flushSync } from "react-dom";
import { Icon } from "../common/icons";
import { formatClock } from "../data/format";
import type { PracticeEntry } from "../data/entries";
import type { StoredPassage, StoredSet } from "../data/sets";
import { AudioPlayer } from "./AudioPlayer";
import { FeedbackView } from "./FeedbackView";
import { sanitizeStoredHtml } from "./highlights";
import { BackIcon, ClockIcon } from "../common/controlIcons";
import { tipProps } from "../common/pressedTitle";
import { useFieldValue } from "../common/fieldValue";
import { keepsTypingFocus } from "../common/typingFocus";
import type { DraftAutosaveHandle } from "./drafts";
import { htmlText } from "../model/htmlContent";
import { taskTabLabel } from "./labels";
import { PrinterIcon } from "./printMenu";
import { TaskPrintSheet } from "./printSheets";
import { openPrintWindow } from "./printWindow";
import { Recorder, type RecorderProps } from "./Recorder";
import { SpeakButton } from "./SpeakButton";
import { useTaskActions, useTaskClock, useTaskLoader, useTaskState, type TaskActions, type TaskDispatch } from "./taskHooks";
import { countAnswerWords, formatDbTime, formatMmSs, isListenAndRepeatTask, taskHint } from "./taskHelpers";
import { currentAnswer, entriesOfTask, hasAnyAnswer, isUnevaluable } from "./taskModel";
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
  const print = useCallback(() => {
    flushSync(() => setPrinting(true));
    void openPrintWindow();
    setPrinting(false);
  }, []);
  const type = useCallback((text: string) => dispatch({ type: "type", text }), [dispatch]);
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
  const speaking = set.kind === "speaking";

  // A key changes the answer only: the bar, the task, the recorder and the
  // entries are memoised on what they show, so typing renders the answer box alone.
  return (
    <div className="practice task-player">
      <TaskBar set={set} passageIdx={state.passageIdx} clock={state.clock} running={state.running} onExit={onExit} onPrint={print} dispatch={dispatch} />
      {passage && (
        <div className="split lookup-zone task-split" data-test-id={set.id}>
          <TaskColumn
            passage={passage}
            speaking={speaking}
            revealed={state.revealed.includes(passage.id)}
            showModel={state.showModel}
            dispatch={dispatch}
          />
          <div className="answer-col">
            {speaking && (
              <TaskRecorder key={passage.id} part={passage.title ?? ""} busy={state.recorderBusy} error={state.recorderError} onSubmit={actions.saveRecording} />
            )}
            <AnswerBox
              answer={answer}
              speaking={speaking}
              anyAnswer={hasAnyAnswer(state)}
              autosave={autosave}
              saveError={state.saveError}
              notice={state.notice}
              draftCheckError={state.draftCheckError}
              onType={type}
              onSave={actions.saveAnswer}
            />
            <EntryList
              entries={state.entries}
              passageId={passage.id}
              expandedId={state.expandedId}
              busyIds={state.busyIds}
              entryErrors={state.entryErrors}
              listError={state.listError}
              dispatch={dispatch}
              actions={actions}
            />
          </div>
        </div>
      )}
      {printing && passage && (
        <TaskPrintSheet test={set} draft={{ index: state.passageIdx, text: answer }} />
      )}
    </div>
  );
}

interface TaskBarProps {
  set: StoredSet;
  passageIdx: number;
  clock: number;
  running: boolean;
  onExit: () => void;
  onPrint: () => void;
  dispatch: TaskDispatch;
}

const TaskBar = memo(function TaskBar({ set, passageIdx, clock, running, onExit, onPrint, dispatch }: TaskBarProps) {
  const passage = set.passages[passageIdx];
  const clockLabel = running ? "시계 멈춤" : "시계 시작";
  return (
    <div className="player-bar">
      <button type="button" className="btn back" onClick={onExit}>
        <BackIcon /> 목록
      </button>
      <span className="player-title" title={set.title}>{set.title}</span>
      {passage && <span className="chip task-hint">{taskHint(set.kind, passage.title)}</span>}
      <span className="timer task-clock">
        <ClockIcon /> {formatMmSs(clock)}
      </span>
      <button type="button" className="btn clock-toggle" {...tipProps(clockLabel)} aria-label={clockLabel} onClick={() => dispatch({ type: "toggleClock" })}>
        {running ? "❚❚" : "▶"}
      </button>
      <button type="button" className="btn clock-reset" title="시계 처음으로" onClick={() => dispatch({ type: "resetClock" })}>
        ↺
      </button>
      <button type="button" className="btn ghost icon-btn task-print" {...tipProps("과제와 모범 답안 인쇄 (쓰던 답안이 있으면 함께)")} aria-label="인쇄" onClick={onPrint}>
        <PrinterIcon />
      </button>
      {set.passages.length > 1 && (
        <div className="passage-tabs" role="tablist">
          {set.passages.map((p, i) => (
            <button
              key={p.id}
              type="button"
              role="tab"
              aria-selected={i === passageIdx}
              className={`tab${i === passageIdx ? " on" : ""}`}
              {...tipProps(p.title ?? undefined)}
              onClick={() => dispatch({ type: "selectTask", index: i })}
            >
              {taskTabLabel(p.title, i, set.passages.length, set.kind === "speaking" ? "Part" : "Task")}
            </button>
          ))}
        </div>
      )}
    </div>
  );
});

interface AnswerBoxProps {
  answer: string;
  speaking: boolean;
  /** Whether any task has a non-blank answer (the draft save button). */
  anyAnswer: boolean;
  autosave: DraftAutosaveHandle;
  saveError: string;
  notice: string;
  draftCheckError: string;
  onType: (text: string) => void;
  onSave: TaskActions["saveAnswer"];
}

/** The answer, its word count, the save buttons and the lines about saving; the clock's ticks leave it alone. */
const AnswerBox = memo(function AnswerBox({ answer, speaking, anyAnswer, autosave, saveError, notice, draftCheckError, onType, onSave }: AnswerBoxProps) {
  const field = useFieldValue<HTMLTextAreaElement>(answer);
  // A press stores what the box shows as it is handled.
  const save = (withFeedback: boolean) => keepsTypingFocus(() => void onSave(withFeedback, field.current));
  const blank = answer.trim() === "";
  return (
    <>
      <textarea
        ref={field}
        className="task-answer"
        spellCheck={false}
        placeholder={
          speaking
            ? "말할 내용을 메모하거나, 답변을 글로 적어 보십시오. 실제 시험처럼 소리 내어 말한 뒤 기록해도 좋습니다."
            : "여기에 답안을 작성해 주십시오. 첫 글자를 입력하면 시계가 시작됩니다."
        }
        onChange={(e) => onType(e.target.value)}
      />
      <div className="toolbar task-toolbar">
        <span className="word-count">{countAnswerWords(answer)}단어</span>
        <span className="spacer" />
        <button
          type="button"
          className="btn save-btn"
          disabled={!anyAnswer}
          {...tipProps("쓰던 답안을 저장합니다. 목록으로 나갔다가 다시 열면 이어서 쓸 수 있습니다.")}
          {...keepsTypingFocus(() => void autosave.saveNow())}
        >
          {autosave.savedAt ? `임시저장됨 · ${formatClock(autosave.savedAt)}` : "임시저장"}
        </button>
        <button type="button" className="btn entry-save" disabled={blank} {...save(false)}>
          <span aria-hidden="true">✓</span> 기록 저장
        </button>
        <button
          type="button"
          className="btn primary entry-feedback"
          disabled={blank}
          {...tipProps("저장한 뒤 설정에서 고른 AI로 첨삭합니다")}
          {...save(true)}
        >
          <span aria-hidden="true">✦</span> 저장하고 AI 첨삭
        </button>
      </div>
      {saveError !== "" && <p className="error save-error">{saveError}</p>}
      {notice !== "" && <p className="sub task-notice">{notice}</p>}
      {draftCheckError !== "" && <p className="error draft-check-error">{draftCheckError}</p>}
      {autosave.error && <p className="error draft-error">{autosave.error}</p>}
    </>
  );
});

const TaskRecorder = memo(function TaskRecorder({ error, ...recorder }: RecorderProps & { error: string }) {
  return (
    <>
      <Recorder {...recorder} />
      {error !== "" && <p className="error recorder-error">{error}</p>}
    </>
  );
});

interface TaskColumnProps {
  passage: StoredPassage;
  speaking: boolean;
  /** Whether the learner revealed this Listen and Repeat sentence. */
  revealed: boolean;
  showModel: boolean;
  dispatch: TaskDispatch;
}

const TaskColumn = memo(function TaskColumn({ passage, speaking, revealed, showModel, dispatch }: TaskColumnProps) {
  const repeat = isListenAndRepeatTask(passage.title);
  const hidden = repeat && !revealed;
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
            <Icon name="document" size={14} /> 모범 답안 {showModel ? "숨기기" : "보기"}
          </button>
          {showModel && <div className="passage-text" dangerouslySetInnerHTML={{ __html: sampleHtml }} />}
        </div>
      )}
    </div>
  );
});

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

interface EntryListProps {
  /** The entries of the set. */
  entries: PracticeEntry[];
  /** The current task, whose entries are listed. */
  passageId: number;
  expandedId: number | null;
  busyIds: number[];
  entryErrors: Record<number, string>;
  listError: string;
  dispatch: TaskDispatch;
  actions: TaskActions;
}

const EntryList = memo(function EntryList({ entries: all, passageId, expandedId, busyIds, entryErrors, listError, dispatch, actions }: EntryListProps) {
  const entries = useMemo(() => entriesOfTask(all, passageId), [all, passageId]);
  return (
    <div className="entries-col">
      <h3>지난 기록</h3>
      {listError !== "" && <p className="error list-error">{listError}</p>}
      {entries.map((entry) => {
        const expanded = expandedId === entry.id;
        const busy = busyIds.includes(entry.id);
        const error = entryErrors[entry.id];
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
});
