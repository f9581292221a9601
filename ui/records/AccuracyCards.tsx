// Accuracy as rows of label, bar and rate: by question type (lowest first),
// and the given-order cards by section and by target band.
import { labelOf, questionTypeLabels } from "../data/labels";
import type { LabelAccuracyRow, TypeAccuracyRow } from "../data/stats";
import { ratePercent } from "../data/statsFormat";
import { HintIcon } from "../sets/HintIcon";

function AccuracyRowView({ row }: { row: LabelAccuracyRow }) {
  const rate = row.answered > 0 ? row.correct / row.answered : 0;
  const percent = ratePercent(row.correct, row.answered);
  return (
    <div className="acc-row" title={`${row.label}: ${row.correct}/${row.answered}문항 정답 (${percent}%)`}>
      <span className="acc-label">{row.label}</span>
      <span className="acc-bar">
        <span className="acc-fill" style={{ width: `${Math.max(1, rate * 100)}%` }} />
      </span>
      <span className="acc-value">
        {percent}% <span className="muted">· {row.answered}문항</span>
      </span>
    </div>
  );
}

export function TypeAccuracyCard({ rows }: { rows: readonly TypeAccuracyRow[] }) {
  const rate = (r: TypeAccuracyRow) => (r.answered > 0 ? r.correct / r.answered : 0);
  const sorted = [...rows].sort((a, b) => rate(a) - rate(b));
  return (
    <section className="stats-card acc-card type-accuracy">
      <h3>문제 유형별 정답률 <span className="muted">· 낮은 순</span></h3>
      {sorted.map((r) => (
        <AccuracyRowView key={r.type} row={{ label: labelOf(questionTypeLabels, r.type), answered: r.answered, correct: r.correct }} />
      ))}
    </section>
  );
}

export function AccuracyBarCard({ title, note, rows, className }: {
  title: string;
  note: string;
  rows: readonly LabelAccuracyRow[];
  className?: string;
}) {
  return (
    <section className={`stats-card acc-card ${className ?? ""}`}>
      <h3>{title} <HintIcon text={note} /></h3>
      {rows.map((r) => <AccuracyRowView key={r.label} row={r} />)}
    </section>
  );
}
