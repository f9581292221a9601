// The two CSV exports with their result line.
import { useState } from "react";
import { exportEntriesCsv, exportResponsesCsv } from "../data/csvExport";
import { errorText } from "../common/errorText";
import { usePressedTitle } from "../common/pressedTitle";

type Message = { ok: boolean; text: string } | null;

export function ExportPanel() {
  const [message, setMessage] = useState<Message>(null);
  const responsesTip = usePressedTitle("문항 한 줄씩: 세트·날짜·점수·내 답·정답");
  const entriesTip = usePressedTitle("작성 한 편씩: 과제·단어 수·시간·AI 평가 band");

  async function run(exporter: () => Promise<string | null>) {
    setMessage(null);
    try {
      const path = await exporter();
      if (path !== null) setMessage({ ok: true, text: `저장했습니다: ${path}` });
    } catch (e) {
      setMessage({ ok: false, text: errorText(e) });
    }
  }

  return (
    <section className="stats-card export-panel">
      <h3>기록 내보내기 <span className="muted">· CSV</span></h3>
      <div className="export-buttons">
        <button type="button" className="btn" {...responsesTip} onClick={() => void run(exportResponsesCsv)}>
          풀이 기록
        </button>
        <button type="button" className="btn" {...entriesTip} onClick={() => void run(exportEntriesCsv)}>
          쓰기·말하기 기록
        </button>
      </div>
      {message && <p className={message.ok ? "export-ok" : "stats-error"} role={message.ok ? "status" : "alert"}>{message.text}</p>}
    </section>
  );
}
