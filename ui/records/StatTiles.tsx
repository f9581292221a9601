// The records page's four figures: recent band, accuracy, attempts and study time.
import type { StudyOverview } from "../data/stats";
import { bandText, formatStudyTime, groupedCount, ratePercent } from "../data/statsFormat";

export interface Tile {
  label: string;
  value: string;
  note?: string;
}

export function statTiles(o: StudyOverview): Tile[] {
  return [
    { label: "최근 평균 Band", value: bandText(o.recentBand), note: "최근 5회" },
    {
      label: "정답률",
      value: o.answered > 0 ? `${ratePercent(o.correct, o.answered)}%` : "—",
      note: `${groupedCount(o.correct)} / ${groupedCount(o.answered)}문항`,
    },
    {
      label: "풀이 횟수",
      value: groupedCount(o.attempts),
      note: o.entries > 0 ? `Writing·Speaking 기록 ${groupedCount(o.entries)}개` : undefined,
    },
    { label: "학습 시간", value: formatStudyTime(o.seconds) },
  ];
}

export function StatTiles({ overview }: { overview: StudyOverview }) {
  return (
    <div className="stat-tiles">
      {statTiles(overview).map((t) => (
        <div key={t.label} className="stat-tile">
          <div className="stat-label">{t.label}</div>
          <div className="stat-value">{t.value}</div>
          {t.note !== undefined && <div className="stat-note muted">{t.note}</div>}
        </div>
      ))}
    </div>
  );
}
