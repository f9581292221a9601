// The percent of a running writer job, for the sidebar entry of the writer's page.
import { isJobActive } from "../ai/jobStore";
import { useWriterJob } from "../writer/jobs/writerJobs";
import "./writer.css";

export function WriterJobPercent() {
  const job = useWriterJob();
  if (!isJobActive(job)) return null;
  return <span className="nav-badge writer-percent">{job.percent}%</span>;
}
