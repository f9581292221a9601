// The verification report of written sets, criterion by criterion. Every
// value, reason and unit is text the AI or the page wrote; it is shown as
// React text, never as markup.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { getSetShape, type SetShape } from "../data/sets";
import { getSetGeneration, getSetSource } from "../data/writerRecords";
import { isPlainObject } from "../model/set";
import { errorText } from "../common/errorText";
import { useStaleGuard } from "../common/staleGuard";
import { readVerificationReport, unitLabel, type CriterionResult, type VerificationReport } from "../writer/verificationReport";
import { BackArrowIcon } from "../sets/icons";
import { stripAiTitlePrefix } from "../sets/importLabels";
import { ExportButton } from "./ExportButton";
import { identityText, localTimeText, statusLabels, writerSectionLabel } from "./reportLabels";
import "./writer.css";

export interface WrittenSet extends SetShape {
  id: number;
  title: string;
}

export interface LoadedReport {
  sets: WrittenSet[];
  report: VerificationReport | null;
}

/** The title a stored set shows, without the AI prefix; empty when the JSON has none. */
export function storedTitle(json: string | null): string {
  try {
    const set: unknown = json === null ? null : JSON.parse(json);
    return isPlainObject(set) && typeof set.title === "string" ? stripAiTitlePrefix(set.title) : "";
  } catch {
    return "";
  }
}

/** The sets and the report of the first set that has one. */
export async function loadWrittenSets(testIds: readonly number[]): Promise<LoadedReport> {
  const sets: WrittenSet[] = [];
  let report: VerificationReport | null = null;
  for (const id of testIds) {
    const shape = await getSetShape(id);
    const generation = await getSetGeneration<{ record?: unknown }>(id);
    report ??= readVerificationReport(generation?.options.record);
    sets.push({ id, ...shape, title: storedTitle(await getSetSource(id)) });
  }
  return { sets, report };
}

export function criterionValue(c: Pick<CriterionResult, "ok" | "value">): string {
  return c.ok === null ? "미검사" : c.value;
}

function CriterionRow({ c }: { c: CriterionResult }) {
  const state = c.ok === null ? "unchecked" : c.ok ? "ok" : "missed";
  return (
    <tr className={`criterion ${state}`} data-criterion={c.id}>
      <td className="criterion-id">{c.id}</td>
      <td>{c.name}</td>
      <td className="muted">{c.target}</td>
      <td className="criterion-value">{criterionValue(c)}</td>
      <td>
        {c.missed.map((m, i) => (
          <div key={i} className="missed-unit">
            <b>{unitLabel(m) || "전체"}</b> {m.value}
          </div>
        ))}
      </td>
      <td className="muted">{c.sources.join(", ")}</td>
    </tr>
  );
}

export function ReportSummary({ report }: { report: VerificationReport }) {
  return (
    <div className="report-summary">
      <p>
        <span className={`badge status-badge ${report.status}`}>{statusLabels[report.status]}</span>{" "}
        기준 {report.passed}/{report.total} 통과 · 출제 {identityText(report.writer)} · 검증 {identityText(report.checker)} ·{" "}
        {localTimeText(report.checkedAt)}
        {report.rounds > 0 && ` · 고쳐 쓴 횟수 ${report.rounds}`}
      </p>
      {report.reasons.length > 0 && (
        <ul className="report-reasons">
          {report.reasons.map((reason, i) => (
            <li key={i}>{reason}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function CriteriaTable({ report }: { report: VerificationReport }) {
  return (
    <table className="criteria-table">
      <colgroup>
        <col className="col-id" />
        <col className="col-name" />
        <col className="col-target" />
        <col className="col-value" />
        <col className="col-missed" />
        <col className="col-sources" />
      </colgroup>
      <thead>
        <tr>
          <th>기준</th>
          <th>이름</th>
          <th>목표</th>
          <th>결과</th>
          <th>걸린 단위</th>
          <th>출처</th>
        </tr>
      </thead>
      <tbody>
        {report.criteria.map((c) => (
          <CriterionRow key={c.id} c={c} />
        ))}
      </tbody>
    </table>
  );
}

export interface CriteriaViewProps {
  testIds: number[];
  onBack: () => void;
  /** Actions on the sets (recheck, audio, edit); given the loaded sets and report and a reload. */
  actions?: (loaded: LoadedReport, reload: () => void) => ReactNode;
}

export function CriteriaView({ testIds, onBack, actions }: CriteriaViewProps) {
  const [loaded, setLoaded] = useState<LoadedReport | null>(null);
  const [error, setError] = useState("");
  const beginLoad = useStaleGuard();
  const load = useCallback(async () => {
    const isCurrent = beginLoad();
    try {
      const found = await loadWrittenSets(testIds);
      if (isCurrent()) setLoaded(found);
    } catch (e) {
      if (isCurrent()) setError(errorText(e));
    }
  }, [testIds, beginLoad]);

  useEffect(() => {
    void load();
  }, [load]);

  const report = loaded?.report ?? null;
  const section = report?.section ?? loaded?.sets[0]?.kind ?? "";
  return (
    <section className="content criteria-view">
      <div className="toolbar">
        <button type="button" className="btn ghost" onClick={onBack}>
          <BackArrowIcon /> 돌아가기
        </button>
        {loaded && <ExportButton testIds={testIds} title={loaded.sets[0]?.title || `${writerSectionLabel(section)} 세트`} />}
      </div>
      <h1>검증 기록{section !== "" && ` · ${writerSectionLabel(section)}`}</h1>
      {error !== "" && <p className="error">{error}</p>}
      {loaded === null && error === "" && <p className="sub">불러오는 중…</p>}
      {loaded && report === null && <p className="sub">이 세트에는 검증 기록이 없습니다.</p>}
      {loaded && actions?.(loaded, () => void load())}
      {report && (
        <>
          <ReportSummary report={report} />
          <CriteriaTable report={report} />
        </>
      )}
    </section>
  );
}
