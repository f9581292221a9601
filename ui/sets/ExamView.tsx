// One whole exam: its sections in exam order, opened one by one, or all
// deleted together with the two-click delete.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { deleteExam, getExam, type ExamSummary, type ExamTestSummary } from "../data/exams";
import { draftLabel, formatRelativeTime, isTaskSet, resumeLabel } from "../data/format";
import { waitForSaves } from "../data/saveQueue";
import { writtenSetIds } from "../data/writerRecords";
import { errorText } from "../common/errorText";
import { usePressGuard } from "../common/pressGuard";
import { useStaleGuard } from "../common/staleGuard";
import { isJobActive } from "../ai/jobStore";
import { useWriterJob } from "../writer/jobs/writerJobs";
import { DeleteButton } from "./DeleteButton";
import { Icon } from "../common/icons";
import { BackArrowIcon } from "./icons";
import { examSectionIcons, examSectionLabels, sectionMinutesLabels, stripAiTitlePrefix } from "./importLabels";
import { lastScoreText } from "./libraryFilter";
import "./library.css";

export interface ExamViewProps {
  examId: number;
  onOpenTest: (id: number) => void;
  onExit: () => void;
  onDeleted: () => void;
  /** Opens the verification report of written sets (one section's sets). */
  onOpenCriteria?: (testIds: number[]) => void;
  /** The export action for the exam's written sets. */
  exportAction?: (testIds: number[], title: string) => ReactNode;
}

/** The written sets of the same section as the given one, in exam order. */
export function sectionSetIds(tests: readonly ExamTestSummary[], written: readonly number[], test: ExamTestSummary): number[] {
  return tests.filter((t) => t.kind === test.kind && written.includes(t.id)).map((t) => t.id);
}

/** The line under the exam's title. */
export function examInfoLine(exam: ExamSummary): string {
  const band = exam.band !== null && exam.band > 0 ? ` · 목표 Band ${exam.band.toFixed(1)}` : "";
  const questions = exam.tests.reduce((sum, t) => sum + t.questionCount, 0);
  return `TOEFL iBT${band} · 세트 ${exam.tests.length}개 · ${questions}문항 · 만든 날 ${exam.createdAt.slice(0, 10)}`;
}

/** The meta line of one section row. */
export function examTestMeta(test: ExamTestSummary): string {
  const minutes = sectionMinutesLabels[test.kind];
  if (isTaskSet(test.kind, test.questionCount)) return `${minutes} · 답안 기록 ${test.entries}개`;
  return (
    `${test.questionCount}문항 · ${minutes} · 풀이 ${test.attempts}회` +
    lastScoreText(test.lastScore, test.lastBand, test.lastScoreOutOf)
  );
}

export function ExamView({ examId, onOpenTest, onExit, onDeleted, onOpenCriteria, exportAction }: ExamViewProps) {
  const [exam, setExam] = useState<ExamSummary | null>(null);
  const [written, setWritten] = useState<number[]>([]);
  const [error, setError] = useState("");
  const [armed, setArmed] = useState(false);
  const deleting = usePressGuard();
  const beginLoad = useStaleGuard();
  const jobStatus = useWriterJob().status;
  // A writer job may still be saving this exam's sets: the view waits for it
  // and loads again whenever the job's status changes.
  const held = isJobActive({ status: jobStatus });

  const load = useCallback(async () => {
    const isCurrent = beginLoad();
    await waitForSaves();
    try {
      const found = await getExam(examId);
      const writtenIds = await writtenSetIds(found.tests.map((t) => t.id));
      if (isCurrent()) {
        setExam(found);
        setWritten(writtenIds);
      }
    } catch (e) {
      if (isCurrent()) setError(errorText(e));
    }
  }, [examId, beginLoad]);

  useEffect(() => {
    if (!held) void load();
  }, [load, held, jobStatus]);

  const removeAll = () =>
    deleting.run(async () => {
      setArmed(false);
      setError("");
      try {
        await deleteExam(examId);
        onDeleted();
      } catch (e) {
        setError(errorText(e));
      }
    });

  if (exam === null || held) {
    return (
      <section className="content exam-view">
        {error !== "" ? <p className="error">{error}</p> : <p className="sub">불러오는 중…</p>}
      </section>
    );
  }

  return (
    <section className="content exam-view">
      <div className="toolbar exam-toolbar">
        <button type="button" className="btn ghost" onClick={onExit}>
          <BackArrowIcon /> 목록
        </button>
        {written.length > 0 && exportAction?.(written, exam.title)}
        <DeleteButton
          armed={armed}
          onArm={() => setArmed(true)}
          onDisarm={() => setArmed(false)}
          onConfirm={() => void removeAll()}
          title="이 모의고사의 세트를 모두 삭제"
          disabled={deleting.busy}
        />
      </div>
      <h1>{exam.title}</h1>
      <p className="sub exam-info">{examInfoLine(exam)}</p>
      {error !== "" && <p className="error">{error}</p>}
      <div className="lib-rows">
        {exam.tests.map((test) => (
          <ExamTestRow
            key={test.id}
            test={test}
            onOpen={() => onOpenTest(test.id)}
            onCriteria={onOpenCriteria && written.includes(test.id) ? () => onOpenCriteria(sectionSetIds(exam.tests, written, test)) : undefined}
          />
        ))}
      </div>
    </section>
  );
}

function ExamTestRow({ test, onOpen, onCriteria }: { test: ExamTestSummary; onOpen: () => void; onCriteria?: () => void }) {
  const task = isTaskSet(test.kind, test.questionCount);
  const action = test.draft ? resumeLabel(test.kind, test.questionCount) : task ? "연습" : "풀기";
  return (
    <div className="lib-row exam-test-row" data-set-id={test.id} onDoubleClick={onOpen}>
      <span className="lib-icon">
        <Icon name={examSectionIcons[test.kind]} />
      </span>
      <div className="lib-main">
        <div className="lib-title">
          <span className="badge section-badge">{examSectionLabels[test.kind]}</span>
          <span className="lib-name">{stripAiTitlePrefix(test.title)}</span>
          {test.draft && (
            <span className="badge draft-badge" title={`${formatRelativeTime(test.draft.updatedAt)} 임시저장`}>
              {draftLabel(test.kind, test.questionCount, test.draft)}
            </span>
          )}
        </div>
        <div className="lib-meta">{examTestMeta(test)}</div>
      </div>
      {onCriteria && (
        <button type="button" className="btn ghost" onClick={onCriteria}>
          검증 기록
        </button>
      )}
      <button type="button" className="btn primary" onClick={onOpen}>
        {action}
      </button>
    </div>
  );
}
