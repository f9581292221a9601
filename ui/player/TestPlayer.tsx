// The screen on which a question set is taken under exam conditions: module
// clocks, the two-stage route, answers, flags, highlights, reports, drafts,
// scoring and the stored attempt.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { saveAttempt, updateAttemptScore } from "../data/attempts";
import { countAnswered } from "../model/answers";
import { DraftReadError } from "../data/db";
import { restoreTestDraft } from "../data/draftFit";
import { formatClock, isTaskSet } from "../data/format";
import { loadDraft, type AdaptiveStage, type PracticeDraft } from "../data/drafts";
import { loadSet, setQuestionReported, type StoredSet } from "../data/sets";
import { errorText } from "../common/errorText";
import { useDraftAutosave } from "./drafts";
import { BackIcon, ClockIcon, NextIcon, RetryIcon } from "./icons";
import { taskTabLabel } from "./labels";
import { Confirmation, DraftCheckFailed, ResultBanner, ResumePrompt, TaskSetPanel } from "./PlayerPanels";
import {
  clockView,
  countAnsweredOf,
  countUnanswered,
  currentModule,
  firstPassageOf,
  routeFromAnswers,
  routeQuestions,
  scoreResult,
  visiblePassages,
  type TestResult,
  type VisiblePassage,
} from "./playerModel";
import { isAdaptiveSet, moduleLabels } from "./routing";
import { scoreAnswers, type Answers } from "./scoring";
import { formatTimer, isOverTime, tickMs, urgentSec } from "./timer";
import type { PrintMode, PrintScope } from "./printLayout";
import { PrintMenu } from "./printMenu";
import { TestPrintSheets } from "./printSheets";
import { WorkArea } from "./WorkArea";
import "./player.css";

export interface TestPlayerProps {
  testId: number;
  onExit: () => void;
}

type DraftCheck =
  | { state: "pending" }
  | { state: "done" }
  | { state: "offered"; draft: PracticeDraft }
  | { state: "failed"; message: string };

/** Everything a try holds; "다시 풀기" returns to this. */
interface TryState {
  answers: Answers;
  flagged: Set<number>;
  marked: Record<number, string>;
  passageIdx: number;
  elapsed: number;
  stage: AdaptiveStage | null;
  result: TestResult | null;
  overTime: boolean;
}

const freshTry = (): TryState => ({
  answers: {},
  flagged: new Set(),
  marked: {},
  passageIdx: 0,
  elapsed: 0,
  stage: null,
  result: null,
  overTime: false,
});

function tryFromDraft(set: StoredSet, draft: PracticeDraft): TryState {
  const fitted = restoreTestDraft(set, draft);
  const answers: Answers = {};
  for (const [key, value] of Object.entries(fitted.answers)) answers[Number(key)] = value;
  const marked: Record<number, string> = {};
  for (const [key, value] of Object.entries(fitted.marked ?? {})) marked[Number(key)] = value;
  const stage = fitted.stage ?? null;
  return {
    answers,
    flagged: new Set(fitted.flagged),
    marked,
    passageIdx: fitted.passageIdx,
    elapsed: fitted.elapsedSec,
    stage,
    result: null,
    overTime: isOverTime(set, fitted.elapsedSec, stage),
  };
}

export function TestPlayer({ testId, onExit }: TestPlayerProps) {
  const [set, setSet] = useState<StoredSet | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [draftCheck, setDraftCheck] = useState<DraftCheck>({ state: "pending" });
  const [started, setStarted] = useState(false);
  const [run, setRun] = useState<TryState>(freshTry);
  const [reported, setReported] = useState<Set<number>>(new Set());
  const [examMode, setExamMode] = useState(false);
  const [print, setPrint] = useState<{ mode: PrintMode; scope: PrintScope }>({ mode: "questions", scope: "all" });
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [resultError, setResultError] = useState<string | null>(null);
  const [draftNotice, setDraftNotice] = useState<string | null>(null);
  const dirty = useRef(false);
  const flushAfterRender = useRef(false);
  const attempt = useRef<Promise<number> | null>(null);

  // The draft getter reads the latest state through this ref, also after the
  // screen has gone (leaving the player stores the last draft).
  const live = useRef({ started, run });
  live.current = { started, run };
  const getDraft = useCallback((): PracticeDraft | undefined => {
    const { started, run } = live.current;
    if (!started || run.result || !dirty.current) return undefined;
    const marked = Object.keys(run.marked).length > 0 ? { ...run.marked } : null;
    return {
      answers: Object.fromEntries(Object.entries(run.answers)),
      flagged: [...run.flagged],
      marked,
      passageIdx: run.passageIdx,
      elapsedSec: run.elapsed,
      ...(run.stage ? { stage: run.stage } : {}),
    };
  }, []);
  const autosave = useDraftAutosave(testId, getDraft);

  const checkDraft = useCallback(
    async () => {
      setDraftCheck({ state: "pending" });
      try {
        const draft = await loadDraft(testId);
        if (draft) {
          setDraftCheck({ state: "offered", draft });
          return;
        }
        setDraftCheck({ state: "done" });
        setStarted(true);
      } catch (e) {
        if (e instanceof DraftReadError) {
          void autosave.discard();
          setDraftNotice(`${e.message} · 처음부터 시작합니다 (읽지 못한 임시저장은 지웠습니다).`);
          setDraftCheck({ state: "done" });
          setStarted(true);
        } else {
          setDraftCheck({ state: "failed", message: errorText(e) });
        }
      }
    },
    // The autosave's methods act on one instance per set, so they need not be listed.
    [testId],
  );

  useEffect(() => {
    let gone = false;
    loadSet(testId).then(
      (loaded) => {
        if (gone) return;
        setSet(loaded);
        setReported(new Set(loaded.reported));
      },
      (e) => !gone && setLoadError(errorText(e)),
    );
    void checkDraft();
    return () => {
      gone = true;
    };
  }, [testId, checkDraft]);

  // Saves that must carry the state of the render that follows a change.
  useEffect(() => {
    if (!flushAfterRender.current) return;
    flushAfterRender.current = false;
    void autosave.flush();
  });

  const adaptive = set ? isAdaptiveSet(set) : false;
  const listening = set?.kind === "listening";
  const visible = useMemo(() => (set ? visiblePassages(set, run.stage) : []), [set, run.stage]);
  const routeQs = useMemo(() => (set ? routeQuestions(set, run.stage) : []), [set, run.stage]);
  const clock = set ? clockView(set, run.stage, run.elapsed) : null;
  const running = !!set && started && !run.result && !run.overTime;

  const markDirty = () => {
    dirty.current = true;
    autosave.schedule();
  };

  const route = () => {
    if (!set || run.stage) return;
    const path = routeFromAnswers(set, run.answers, reported);
    // Routing ends an over-time first stage: the second stage runs on its own clock.
    setRun((r) => ({
      ...r,
      stage: { path, routerSec: r.elapsed },
      passageIdx: firstPassageOf(set, path),
      overTime: false,
    }));
    setConfirmOpen(false);
    dirty.current = true;
    flushAfterRender.current = true;
  };

  const submit = () => {
    if (!set || run.result) return;
    const result = scoreResult(set, run.stage, run.answers, reported, run.elapsed);
    // The draft getter still sees this try, so the last answers are stored first.
    void autosave.flush();
    setRun((r) => ({ ...r, result, overTime: false }));
    setConfirmOpen(false);
    const all = scoreAnswers(routeQs, run.answers);
    const stored = saveAttempt(set.id, run.elapsed, result.score.correct, result.band.band, all.results);
    attempt.current = stored;
    stored.catch((e) => setResultError(`기록 저장 실패: ${errorText(e)}`));
    void autosave.discardOnceSaved(stored);
  };

  // The clock: one second per tick while the try runs.
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setRun((r) => ({ ...r, elapsed: r.elapsed + 1 })), tickMs);
    return () => clearInterval(timer);
  }, [running]);

  // Time-up: the first stage routes, anything else is submitted, without asking.
  useEffect(() => {
    if (!running || !clock || clock.limit === null || clock.stageTime < clock.limit) return;
    if (adaptive && !run.stage) route();
    else submit();
  });

  if (loadError !== null) return <section className="content player-message"><p className="error">{loadError}</p></section>;
  if (!set || draftCheck.state === "pending") {
    return (
      <section className="content">
        <p className="sub">불러오는 중…</p>
      </section>
    );
  }
  if (isTaskSet(set.kind, questionCount(set))) return <TaskSetPanel set={set} onExit={onExit} />;

  if (draftCheck.state === "failed") {
    return <DraftCheckFailed title={set.title} message={draftCheck.message} onRetry={() => void checkDraft()} />;
  }

  if (draftCheck.state === "offered" && !started) {
    const draft = draftCheck.draft;
    const fitted = tryFromDraft(set, draft);
    const resume = () => {
      setRun(fitted);
      setStarted(true);
      setDraftCheck({ state: "done" });
      markDirty();
      if (fitted.overTime) setConfirmOpen(true);
    };
    const restart = () => {
      void autosave.discard();
      setStarted(true);
      setDraftCheck({ state: "done" });
    };
    return (
      <ResumePrompt
        title={set.title}
        answered={countAnswered(draft.answers)}
        total={routeQuestions(set, fitted.stage).length}
        overTime={fitted.overTime}
        savedAt={draft.updatedAt ?? ""}
        onResume={resume}
        onRestart={restart}
        onExit={onExit}
      />
    );
  }

  const { result } = run;
  const module = currentModule(set, run.stage);
  const current: VisiblePassage | undefined = visible.find((v) => v.index === run.passageIdx) ?? visible[0];
  const forwardOnly = adaptive && listening && !result;
  const visiblePos = current ? visible.indexOf(current) : 0;

  const goTo = (index: number) => {
    if (index === run.passageIdx) return;
    setRun((r) => ({ ...r, passageIdx: index }));
    // A passage change is saved at once.
    flushAfterRender.current = true;
  };
  const goToQuestion = (passageIndex: number, questionId: number) => {
    goTo(passageIndex);
    requestAnimationFrame(() => {
      const block = document.getElementById(`q-${questionId}`);
      if (!block) return;
      block.scrollIntoView({ behavior: "smooth", block: "center" });
      block.querySelector<HTMLElement>("input, button.choice, .build button")?.focus({ preventScroll: true });
    });
  };
  const answer = (questionId: number, text: string) => {
    setRun((r) => ({ ...r, answers: { ...r.answers, [questionId]: text } }));
    markDirty();
  };
  const toggleFlag = (questionId: number) => {
    setRun((r) => {
      const flagged = new Set(r.flagged);
      if (!flagged.delete(questionId)) flagged.add(questionId);
      return { ...r, flagged };
    });
    markDirty();
  };
  const toggleReport = (questionId: number) => {
    const next = new Set(reported);
    const nowReported = !next.delete(questionId);
    if (nowReported) next.add(questionId);
    setReported(next);
    setQuestionReported(questionId, nowReported).catch((e) => setResultError(`신고 저장 실패: ${errorText(e)}`));
    if (!result) return;
    const rescored = scoreResult(set, run.stage, run.answers, next, result.elapsed);
    setRun((r) => ({ ...r, result: rescored }));
    attempt.current?.then(
      (id) =>
        updateAttemptScore(id, rescored.score.correct, rescored.band.band).catch((e) =>
          setResultError(`점수 갱신 실패: ${errorText(e)}`),
        ),
      () => {},
    );
  };
  const setMarked = (passageId: number, html: string) => {
    setRun((r) => ({ ...r, marked: { ...r.marked, [passageId]: html } }));
    markDirty();
  };
  const retry = () => {
    setRun(freshTry());
    setResultError(null);
    setConfirmOpen(false);
    attempt.current = null;
    dirty.current = false;
  };

  const inStageOne = adaptive && !run.stage;
  const unansweredNow = inStageOne
    ? countUnanswered(routerQuestionsOf(visible), run.answers)
    : countUnanswered(routeQs, run.answers);
  const primary = () => {
    if (inStageOne || unansweredNow > 0) setConfirmOpen(true);
    else submit();
  };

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
        <span className="player-title">{set.title}</span>
        {module && <span className="chip module-chip">{moduleLabels[module]}</span>}
        {visible.length > 1 && (
          <div className="passage-tabs" role="tablist">
            {visible.map((v, i) => (
              <button
                key={v.passage.id}
                type="button"
                role="tab"
                aria-selected={v === current}
                className={`tab${v === current ? " on" : ""}`}
                title={v.passage.title ?? undefined}
                disabled={forwardOnly && v !== current}
                onClick={() => goTo(v.index)}
              >
                {taskTabLabel(null, i, visible.length, tabWord)}
              </button>
            ))}
          </div>
        )}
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
        <span className="bar-spacer" />
        {!result && (
          <button
            type="button"
            className={`btn exam-toggle${examMode ? " exam-on" : ""}`}
            title={examMode ? "실전 모드: 사전을 쓸 수 없습니다" : "실전 모드로 바꾸기 (사전 끄기)"}
            onClick={() => setExamMode((m) => !m)}
          >
            {examMode ? "실전 모드" : "연습 모드"}
          </button>
        )}
        <PrintMenu adaptive={adaptive} scored={!!result} onChoose={(mode, scope) => setPrint({ mode, scope })} />
        <span className={`timer${urgent ? " urgent" : ""}`}>
          <ClockIcon /> {formatTimer(shownSeconds)}
        </span>
        {!result && (
          <button
            type="button"
            className="btn save-btn"
            title="지금까지 푼 내용을 저장합니다. 목록으로 나갔다가 이어 풀 수 있습니다."
            onClick={() => void autosave.saveNow()}
          >
            {autosave.savedAt ? `임시저장됨 · ${formatClock(autosave.savedAt)}` : "임시저장"}
          </button>
        )}
        {!result ? (
          <button type="button" className="btn primary submit-btn" onClick={primary}>
            {inStageOne ? "1단계 마치기" : "제출"}
          </button>
        ) : (
          <button type="button" className="btn retry-btn" onClick={retry}>
            <RetryIcon /> 다시 풀기
          </button>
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
          unanswered={unansweredNow}
          onBack={() => setConfirmOpen(false)}
          onRoute={route}
          onSubmit={submit}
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
          onAnswer={answer}
          onToggleFlag={toggleFlag}
          onToggleReport={set.ai ? toggleReport : undefined}
          onMarked={setMarked}
          onGoToQuestion={goToQuestion}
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

function questionCount(set: StoredSet): number {
  return set.passages.reduce((n, p) => n + p.groups.reduce((m, g) => m + g.questions.length, 0), 0);
}

function routerQuestionsOf(visible: readonly VisiblePassage[]): { id: number }[] {
  return visible.flatMap((v) => v.passage.groups.flatMap((g) => g.questions));
}
