// The screen on which a question set is taken under exam conditions: module
// clocks, the two-stage route, answers, flags, highlights, reports, drafts,
// scoring and the stored attempt. It only draws the state; every change goes
// through `playerReducer` (playerModel.ts) and the hooks in playerHooks.ts.
import { useCallback, useMemo } from "react";
import { countAnswered } from "../model/answers";
import { formatClock, isTaskSet } from "../data/format";
import type { StoredSet } from "../data/sets";
import { BackIcon, ClockIcon, NextIcon, RetryIcon } from "../common/controlIcons";
import { tipProps } from "../common/pressedTitle";
import { keepsTypingFocus } from "../common/typingFocus";
import { taskTabLabel } from "./labels";
import { Confirmation, DraftCheckFailed, ResultBanner, ResumePrompt } from "./PlayerPanels";
import {
  clockView,
  countAnsweredOf,
  currentModule,
  isRunning,
  routeQuestions,
  tryFromDraft,
  unansweredNow,
  visiblePassages,
  type VisiblePassage,
} from "./playerModel";
import { useDraftCheck, usePlayerClock, usePlayerState, useSetLoader, type PlayerDispatch } from "./playerHooks";
import { moduleLabels } from "../data/labels";
import { isAdaptiveSet } from "./routing";
import { formatTimer, urgentSec } from "./timer";
import { PrintMenu } from "./printMenu";
import type { PrintMode, PrintScope } from "./printLayout";
import { TaskPlayer } from "./TaskPlayer";
import { TestPrintSheets } from "./printSheets";
import { WorkArea } from "./WorkArea";
import "./player.css";

export interface TestPlayerProps {
  testId: number;
  onExit: () => void;
}

export function TestPlayer({ testId, onExit }: TestPlayerProps) {
  const [state, dispatch, autosave] = usePlayerState(testId);
  useSetLoader(testId, dispatch);
  const checkDraft = useDraftCheck(testId, dispatch);
  usePlayerClock(isRunning(state), dispatch);
  const { set, loadError, draftCheck, started, run, reported, examMode, print, confirmOpen, resultError, draftNotice } = state;

  const adaptive = set ? isAdaptiveSet(set) : false;
  const listening = set?.kind === "listening";
  const visible = useMemo(() => (set ? visiblePassages(set, run.stage) : []), [set, run.stage]);
  const routeQs = useMemo(() => (set ? routeQuestions(set, run.stage) : []), [set, run.stage]);
  const clock = set ? clockView(set, run.stage, run.elapsed) : null;
  const handlers = useWorkAreaHandlers(dispatch);
  const choosePrint = useCallback((mode: PrintMode, scope: PrintScope) => dispatch({ type: "choosePrint", mode, scope }), [dispatch]);

  if (loadError !== null) return <section className="content player-message"><p className="error">{loadError}</p></section>;
  if (!set || draftCheck.state === "pending") {
    return (
      <section className="content">
        <p className="sub">불러오는 중…</p>
      </section>
    );
  }
  // A Writing or Speaking task set is practised in the task player.
  if (isTaskSet(set.kind, questionCount(set))) return <TaskPlayer testId={testId} onExit={onExit} />;

  if (draftCheck.state === "failed") {
    return <DraftCheckFailed title={set.title} message={draftCheck.message} onRetry={checkDraft} />;
  }

  if (draftCheck.state === "offered" && !started) {
    const draft = draftCheck.draft;
    const fitted = tryFromDraft(set, draft);
    return (
      <ResumePrompt
        title={set.title}
        answered={countAnswered(draft.answers)}
        total={routeQuestions(set, fitted.stage).length}
        overTime={fitted.overTime}
        savedAt={draft.updatedAt ?? ""}
        onResume={() => dispatch({ type: "resume" })}
        onRestart={() => dispatch({ type: "restart" })}
        onExit={onExit}
      />
    );
  }

  const { result } = run;
  const module = currentModule(set, run.stage);
  const current: VisiblePassage | undefined = visible.find((v) => v.index === run.passageIdx) ?? visible[0];
  const forwardOnly = adaptive && listening && !result;
  const visiblePos = current ? visible.indexOf(current) : 0;

  const goTo = (index: number) => dispatch({ type: "goTo", index });

  const inStageOne = adaptive && !run.stage;
  const shownSeconds = result ? result.elapsed : clock!.limit === null ? run.elapsed : Math.max(0, clock!.remaining!);
  const urgent = !result && clock!.remaining !== null && clock!.remaining <= urgentSec;
  const answeredCount = countAnsweredOf(routeQs, run.answers);
  const tabWord = listening ? "Section" : "Passage";

  return (
    <div className="practice" data-exam={examMode ? "on" : undefined}>
      <div className="player-bar">
        <button type="button" className="btn back" onClick={onExit}>
          <BackIcon /> 목록
        </button>
        <span className="player-title" title={set.title}>{set.title}</span>
        {module && <span className="chip module-chip">{moduleLabels[module]}</span>}
        {forwardOnly && visiblePos < visible.length - 1 && (
          <button
            type="button"
            className="btn next"
            title="듣기는 한 번만 듣고, 앞 문항으로 돌아갈 수 없습니다."
            onClick={() => goTo(visible[visiblePos + 1].index)}
          >
            다음 <NextIcon />
          </button>
        )}
        <span className="answered-count">
          {answeredCount}/{routeQs.length} 응답
        </span>
        {!result && (
          <button
            type="button"
            className={`btn exam-toggle${examMode ? " exam-on" : ""}`}
            {...tipProps(examMode ? "실전 모드: 사전을 쓸 수 없습니다" : "실전 모드로 바꾸기 (사전 끄기)")}
            onClick={() => dispatch({ type: "toggleExamMode" })}
          >
            {examMode ? "실전 모드" : "연습 모드"}
          </button>
        )}
        <PrintMenu adaptive={adaptive} scored={!!result} onChoose={choosePrint} />
        <span className={`timer${urgent ? " urgent" : ""}`}>
          <ClockIcon /> {formatTimer(shownSeconds)}
        </span>
        {!result && (
          <button
            type="button"
            className="btn save-btn"
            {...tipProps("지금까지 푼 내용을 저장합니다. 목록으로 나갔다가 이어 풀 수 있습니다.")}
            {...keepsTypingFocus(() => void autosave.saveNow())}
          >
            {autosave.savedAt ? `임시저장됨 · ${formatClock(autosave.savedAt)}` : "임시저장"}
          </button>
        )}
        {!result ? (
          <button type="button" className="btn primary submit-btn" {...keepsTypingFocus(() => dispatch({ type: "primary" }))}>
            {inStageOne ? "1단계 마치기" : "제출"}
          </button>
        ) : (
          <button type="button" className="btn retry-btn" onClick={() => dispatch({ type: "retry" })}>
            <RetryIcon /> 다시 풀기
          </button>
        )}
        {visible.length > 1 && (
          <div className="passage-tabs" role="tablist">
            {visible.map((v, i) => (
              <button
                key={v.passage.id}
                type="button"
                role="tab"
                aria-selected={v === current}
                className={`tab${v === current ? " on" : ""}`}
                {...tipProps(v.passage.title ?? undefined)}
                disabled={forwardOnly && v !== current}
                onClick={() => goTo(v.index)}
              >
                {taskTabLabel(null, i, visible.length, tabWord)}
              </button>
            ))}
          </div>
        )}
      </div>

      {autosave.error ? (
        <p className="error player-error">{autosave.error}</p>
      ) : (
        !result && draftNotice && <p className="error player-error">{draftNotice}</p>
      )}

      {confirmOpen && !result && (
        <Confirmation
          inStageOne={inStageOne}
          overTime={run.overTime}
          unanswered={unansweredNow(set, run.stage, run.answers)}
          onBack={() => dispatch({ type: "closeConfirm" })}
          onRoute={() => dispatch({ type: "route" })}
          onSubmit={() => dispatch({ type: "submit" })}
        />
      )}

      {result && <ResultBanner result={result} adaptive={adaptive} error={resultError} />}

      {current && (
        <WorkArea
          set={set}
          current={current}
          visible={visible}
          listening={listening}
          answers={run.answers}
          marked={run.marked}
          result={result}
          flagged={run.flagged}
          reported={reported}
          forwardOnly={forwardOnly}
          onAnswer={handlers.onAnswer}
          onToggleFlag={handlers.onToggleFlag}
          onToggleReport={set.ai ? handlers.onToggleReport : undefined}
          onMarked={handlers.onMarked}
          onGoToQuestion={handlers.onGoToQuestion}
        />
      )}
      <TestPrintSheets
        test={set}
        mode={print.mode}
        scope={print.scope}
        responses={result ? run.answers : undefined}
        results={result ? result.byQuestion : undefined}
      />
    </div>
  );
}

/** The work area's handlers, the same functions for the player's whole life so its memoised parts stay as they are. */
function useWorkAreaHandlers(dispatch: PlayerDispatch) {
  return useMemo(
    () => ({
      onAnswer: (questionId: number, text: string) => dispatch({ type: "answer", questionId, text }),
      onToggleFlag: (questionId: number) => dispatch({ type: "toggleFlag", questionId }),
      onToggleReport: (questionId: number) => dispatch({ type: "toggleReport", questionId }),
      onMarked: (passageId: number, html: string) => dispatch({ type: "mark", passageId, html }),
      onGoToQuestion: (passageIndex: number, questionId: number) => {
        dispatch({ type: "goTo", index: passageIndex });
        requestAnimationFrame(() => {
          const block = document.getElementById(`q-${questionId}`);
          if (!block) return;
          block.scrollIntoView({ behavior: "smooth", block: "center" });
          block.querySelector<HTMLElement>("input, button.choice, .build button")?.focus({ preventScroll: true });
        });
      },
    }),
    [dispatch],
  );
}

function questionCount(set: StoredSet): number {
  return set.passages.reduce((n, p) => n + p.groups.reduce((m, g) => m + g.questions.length, 0), 0);
}
