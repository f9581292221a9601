// The "만들기" tab: the form while no writer job is shown, the job otherwise.
import { useEffect, useState } from "react";
import { usePressGuard } from "../common/pressGuard";
import { useWriterJob } from "../writer/jobs/writerJobs";
import { GenerationForm, loadCheckpointInfo, resumeGeneration } from "./GenerationForm";
import { JobProgress } from "./JobProgress";

export interface GenerationPanelProps {
  onOpenExam: (examId: number) => void;
  onOpenTest: (testId: number) => void;
  onOpenCriteria: (testIds: number[]) => void;
  onOpenAiSettings: () => void;
}

export function GenerationPanel({ onOpenAiSettings, ...open }: GenerationPanelProps) {
  const job = useWriterJob();
  const [canResume, setCanResume] = useState(false);
  const [resumeError, setResumeError] = useState("");
  const press = usePressGuard();
  const ended = job.status === "failed" || job.status === "cancelled";

  useEffect(() => {
    if (!ended) return;
    let live = true;
    void loadCheckpointInfo().then((c) => live && setCanResume(c !== null), () => live && setCanResume(false));
    return () => {
      live = false;
    };
  }, [ended, job.id]);

  if (job.status === "idle") return <GenerationForm onOpenAiSettings={onOpenAiSettings} />;
  const resume = () => void press.run(() => resumeGeneration().then(setResumeError));
  return (
    <>
      <JobProgress job={job} canResume={canResume} onResume={resume} {...open} />
      {resumeError !== "" && <p className="error">{resumeError}</p>}
    </>
  );
}
