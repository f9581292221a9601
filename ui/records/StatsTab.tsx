// The records page's "통계" tab: it loads the five statistics together once
// when shown, then draws the tiles, the band trend, the accuracy cards and the
// export panel.
import { useEffect, useState } from "react";
import {
  accuracyBySection,
  accuracyByTargetBand,
  accuracyByType,
  bandTrend,
  studyOverview,
  type BandPoint,
  type LabelAccuracyRow,
  type StudyOverview,
  type TypeAccuracyRow,
} from "../data/stats";
import { errorText } from "../common/errorText";
import { useStaleGuard } from "../common/staleGuard";
import { AccuracyBarCard, TypeAccuracyCard } from "./AccuracyCards";
import { BandTrendChart } from "./BandTrendChart";
import { ExportPanel } from "./ExportPanel";
import { StatTiles } from "./StatTiles";
import "./stats.css";

export interface RecordStats {
  overview: StudyOverview;
  trend: BandPoint[];
  byType: TypeAccuracyRow[];
  bySection: LabelAccuracyRow[];
  byTargetBand: LabelAccuracyRow[];
}

export async function loadRecordStats(): Promise<RecordStats> {
  const [overview, trend, byType, bySection, byTargetBand] = await Promise.all([
    studyOverview(),
    bandTrend(),
    accuracyByType(),
    accuracyBySection(),
    accuracyByTargetBand(),
  ]);
  return { overview, trend, byType, bySection, byTargetBand };
}

export function StatsView({ stats }: { stats: RecordStats }) {
  const { overview, trend, byType, bySection, byTargetBand } = stats;
  return (
    <div className="stats-tab">
      <StatTiles overview={overview} />
      {overview.attempts === 0 ? (
        <p className="empty-note">아직 풀이 기록이 없습니다.</p>
      ) : (
        <>
          {trend.length > 0 && <BandTrendChart points={trend} />}
          {bySection.length >= 2 && (
            <AccuracyBarCard className="section-accuracy" title="영역별 정답률"
              note="Reading과 Listening 풀이 기록을 영역별로 모았습니다." rows={bySection} />
          )}
          {byType.length > 0 && <TypeAccuracyCard rows={byType} />}
          {byTargetBand.length > 0 && (
            <AccuracyBarCard className="band-accuracy" title="목표 Band별 정답률 (AI 세트)"
              note="세트를 만들 때 고른 목표 Band별 정답률입니다. 70% 아래로 떨어지는 Band가 지금 연습할 난이도입니다."
              rows={byTargetBand} />
          )}
          <ExportPanel />
        </>
      )}
    </div>
  );
}

/** The stats tab: loads once when mounted; a failed load shows its text and nothing else. */
export function StatsTab() {
  const [stats, setStats] = useState<RecordStats | null>(null);
  const [error, setError] = useState("");
  const begin = useStaleGuard();

  useEffect(() => {
    const isCurrent = begin();
    loadRecordStats().then(
      (loaded) => isCurrent() && setStats(loaded),
      (e) => isCurrent() && setError(errorText(e)),
    );
  }, [begin]);

  if (error !== "") return <p className="stats-error" role="alert">{error}</p>;
  if (stats === null) return null;
  return <StatsView stats={stats} />;
}
