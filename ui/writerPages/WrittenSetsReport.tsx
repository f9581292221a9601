// The criteria view of written sets with what can be done to them: check
// again with the second AI, make missing audio, edit.
import { useEffect, useRef, useState } from "react";
import { hasGeminiKey } from "../ai/client";
import { isJobActive } from "../ai/jobStore";
import { loadAiSettings } from "../ai/settings";
import { errorText } from "../common/errorText";
import { useWriterJob, writerJobs } from "../writer/jobs/writerJobs";
import { CriteriaView, type LoadedReport } from "./CriteriaView";
import { SetEditor } from "./SetEditor";
import "./writer.css";

const spokenSections: readonly string[] = ["listening", "speaking"];

function startSavedSetsJob(kind: "recheck" | "audio", loaded: LoadedReport): string {
  try {
    writerJobs.start({ kind, tests: loaded.sets.map((s) => ({ id: s.id, kind: s.kind })), settings: loadAiSettings() });
    return "";
  } catch (e) {
    return errorText(e);
  }
}

function ReportActions({ loaded, reload, onEdit }: { loaded: LoadedReport; reload: () => void; onEdit: () => void }) {
  const job = useWriterJob();
  const [error, setError] = useState("");
  const [geminiKey, setGeminiKey] = useState(false);
  const startedHere = useRef("");
  const active = isJobActive(job);
  const report = loaded.report;
  const section = report?.section ?? "";

  useEffect(() => {
    let live = true;
    void hasGeminiKey().then((k) => live && setGeminiKey(k), () => live && setGeminiKey(false));
    return () => {
      live = false;
    };
  }, []);

  // The report changed on disk when the job started here has finished.
  useEffect(() => {
    if (startedHere.current !== "" && startedHere.current === job.id && job.status === "done") reload();
  }, [job.status, job.id, reload]);

  const start = (kind: "recheck" | "audio") => {
    const failure = startSavedSetsJob(kind, loaded);
    setError(failure);
    if (failure === "") startedHere.current = writerJobs.get().id;
  };
  const mine = startedHere.current !== "" && startedHere.current === job.id;

  return (
    <div className="report-job">
      <div className="job-actions">
        <button type="button" className="btn" disabled={active || report === null} onClick={() => start("recheck")}>
          검증 다시 하기
        </button>
        {report?.audioPending && spokenSections.includes(section) && (
          <button type="button" className="btn" disabled={active || !geminiKey} title={geminiKey ? undefined : "Gemini API 키가 필요합니다."}
            onClick={() => start("audio")}>
            음성 만들기
          </button>
        )}
        <button type="button" className="btn" disabled={active || report === null} onClick={onEdit}>
          편집
        </button>
        {mine && job.status === "running" && (
          <button type="button" className="btn ghost" onClick={() => writerJobs.cancel()}>
            취소
          </button>
        )}
      </div>
      {mine && job.status !== "idle" && (
        <p className="job-step">
          {job.label} · {job.percent}% · {job.step}
        </p>
      )}
      {mine && job.error !== null && <p className="error">{job.error}</p>}
      {error !== "" && <p className="error">{error}</p>}
    </div>
  );
}

export function WrittenSetsReport({ testIds, onBack, onOpenCriteria }: { testIds: number[]; onBack: () => void; onOpenCriteria: (ids: number[]) => void }) {
  const [editing, setEditing] = useState<LoadedReport | null>(null);
  if (editing) return <SetEditor loaded={editing} onCancel={() => setEditing(null)} onSaved={onOpenCriteria} />;
  return (
    <CriteriaView
      testIds={testIds}
      onBack={onBack}
      actions={(loaded, reload) => <ReportActions loaded={loaded} reload={reload} onEdit={() => setEditing(loaded)} />}
    />
  );
}
