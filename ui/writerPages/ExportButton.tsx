// "내보내기": the sets as one set file at a path the learner picks.
import { useState } from "react";
import { errorText } from "../common/errorText";
import { exportWrittenSets } from "./exportSets";
import "./writer.css";

export function ExportButton({ testIds, title }: { testIds: readonly number[]; title: string }) {
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState("");
  const [error, setError] = useState("");
  const run = async () => {
    setBusy(true);
    setNote("");
    setError("");
    try {
      const path = await exportWrittenSets(testIds, title);
      if (path !== null) setNote(`저장했습니다: ${path}`);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <span className="export-action">
      <button type="button" className="btn" disabled={busy || testIds.length === 0} onClick={() => void run()}>
        내보내기
      </button>
      {note !== "" && <span className="muted export-note">{note}</span>}
      {error !== "" && <span className="error">{error}</span>}
    </span>
  );
}
