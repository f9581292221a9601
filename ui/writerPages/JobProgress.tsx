// A running or finished writer job: label, percent, step, each section's
// stage, "취소"; at the end the section reports with their buttons, or the
// failure with "이어 만들기" when a checkpoint is left.
import { useEffect, useState } from "react";
import { isJobActive, type JobState } from "../ai/jobStore";
import { getExam } from "../data/exams";
import { getSetShape } from "../data/sets";
import { getSetSource } from "../data/writerRecords";
import { errorText } from "../common/errorText";
import { verificationLine, type SectionReport } from "../writer/prompts";
import { finishedWriterJob, stageLabels, writerJobs, type WriterStep } from "../writer/jobs/writerJobs";
import { storedTitle } from "./CriteriaView";
import { ExportButton } from "./ExportButton";
import { statusLabels, writerSectionLabel } from "./reportLabels";

export interface JobProgressProps {
  job: JobState;
  /** Whether a checkpoint is stored (a failed or cancelled generation can go on). */
  canResume: boolean;
  onResume: () => void;
  onOpenExam: (examId: number) => void;
  onOpenTest: (testId: number) => void;
  onOpenCriteria: (testIds: number[]) => void;
}

export function stageText(step: string | undefined): string {
  if (step === undefined) return "대기";
  return Object.hasOwn(stageLabels, step) ? stageLabels[step as WriterStep] : step;
}

/** The set ids of each section among the result's sets. */
function useSectionSets(testIds: readonly number[]): Record<string, number[]> {
  const [bySection, setBySection] = useState<Record<string, number[]>>({});
  const key = testIds.join(",");
  useEffect(() => {
    let live = true;
    void (async () => {
      const found: Record<string, number[]> = {};
      for (const id of testIds) {
        try {
          const { kind } = await getSetShape(id);
          (found[kind] ??= []).push(id);
        } catch {
          // A set deleted since the job ended has no report to open.
        }
      }
      if (live) setBySection(found);
    })();
    return () => {
      live = false;
    };
  }, [key]);
  return bySection;
}

/** The exported file's title: the exam's own title, or the one set's own; the job's label until it is read. */
function useExportTitle(examId: number | null, testIds: readonly number[], label: string): string {
  const [title, setTitle] = useState(label);
  const key = testIds.join(",");
  useEffect(() => {
    let live = true;
    const read = examId !== null ? getExam(examId).then((exam) => exam.title) : testIds.length === 1 ? getSetSource(testIds[0]).then(storedTitle) : Promise.resolve("");
    read.then(
      (found) => live && setTitle(found || label),
      () => live && setTitle(label),
    );
    return () => {
      live = false;
    };
  }, [examId, key, label]);
  return title;
}

function SectionReportCard({ report, testIds, onOpenCriteria }: { report: SectionReport; testIds: number[]; onOpenCriteria: (ids: number[]) => void }) {
  const status = report.record?.status;
  return (
    <div className="section-report" data-section={report.section}>
      <div>
        <b>{writerSectionLabel(report.section)}</b>{" "}
        {status && <span className={`badge status-badge ${status}`}>{statusLabels[status]}</span>}
      </div>
      <div className="verification-line">{verificationLine(report)}</div>
      {report.notes.length > 0 && (
        <ul className="report-reasons">
          {report.notes.map((note, i) => (
            <li key={i}>{note}</li>
          ))}
        </ul>
      )}
      <div className="report-actions">
        <button type="button" className="btn" disabled={testIds.length === 0} onClick={() => onOpenCriteria(testIds)}>
          검증 기록
        </button>
      </div>
    </div>
  );
}

function FinishedJob({ job, onOpenExam, onOpenTest, onOpenCriteria }: Omit<JobProgressProps, "canResume" | "onResume">) {
  const finished = finishedWriterJob(job);
  const testIds = finished?.result.testIds ?? [];
  const bySection = useSectionSets(testIds);
  const examId = finished?.result.examId ?? null;
  const exportTitle = useExportTitle(examId, testIds, job.label);
  if (!finished) return null;
  return (
    <>
      <div className="job-actions">
        {examId !== null && (
          <button type="button" className="btn primary" onClick={() => onOpenExam(examId)}>
            모의고사 열기
          </button>
        )}
        {examId === null && testIds.length === 1 && (
          <button type="button" className="btn primary" onClick={() => onOpenTest(testIds[0])}>
            세트 열기
          </button>
        )}
        {testIds.length > 0 && <ExportButton testIds={testIds} title={exportTitle} />}
      </div>
      {finished.reports.map((report, i) => (
        <SectionReportCard key={i} report={report} testIds={bySection[report.section] ?? []} onOpenCriteria={onOpenCriteria} />
      ))}
    </>
  );
}

export function JobProgress(props: JobProgressProps) {
  const { job, canResume, onResume } = props;
  const [cancelError, setCancelError] = useState("");
  const active = isJobActive(job);
  const cancel = () => {
    try {
      writerJobs.cancel();
    } catch (e) {
      setCancelError(errorText(e));
    }
  };
  const ended = job.status === "failed" || job.status === "cancelled";
  return (
    <div className="job-progress" data-status={job.status}>
      <h2>{job.label}</h2>
      <div className="percent-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={job.percent}>
        <span style={{ width: `${job.percent}%` }} />
      </div>
      <p className="job-step">
        {job.percent}% · {job.step}
      </p>
      <ul className="stage-list">
        {job.sections.map((section) => (
          <li key={section} data-section={section}>
            <span className="stage-section">{writerSectionLabel(section)}</span>
            <span className="stage-name">{stageText(job.progress[section])}</span>
          </li>
        ))}
      </ul>
      {job.error !== null && <p className="error">{job.error}</p>}
      {cancelError !== "" && <p className="error">{cancelError}</p>}
      <div className="job-actions">
        {job.status === "running" && (
          <button type="button" className="btn" onClick={cancel}>
            취소
          </button>
        )}
        {ended && canResume && (
          <button type="button" className="btn primary" onClick={onResume}>
            이어 만들기
          </button>
        )}
        {!active && (
          <button type="button" className="btn ghost" onClick={() => writerJobs.dismiss()}>
            {job.status === "done" ? "새로 만들기" : "처음으로"}
          </button>
        )}
      </div>
      {job.status === "done" && <FinishedJob {...props} />}
    </div>
  );
}
