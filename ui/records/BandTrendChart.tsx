// The band trend: the graded attempts' bands as a line of dots on a
// 640 × 200 drawing (plain SVG), with a hover tip and a table mode.
import { useState } from "react";
import type { BandPoint } from "../data/stats";
import { labelOf, sectionLabels } from "../data/labels";
import { bandText, shortDate } from "../data/statsFormat";

export const chartWidth = 640;
export const chartHeight = 200;
const left = 34;
const right = 624;
const plotWidth = right - left;
const top = 14;
const plotHeight = 160;
const topBand = 6;

/** The lowest grid band: one below the lowest point, rounded down, and never below 1. */
export function scaleLow(points: readonly BandPoint[]): number {
  const lowest = Math.min(...points.map((p) => p.band));
  return Number.isFinite(lowest) ? Math.max(1, Math.floor(lowest - 1)) : 1;
}

export function pointX(index: number, count: number): number {
  return count === 1 ? 329 : left + (index * plotWidth) / (count - 1);
}

export function bandY(band: number, low: number): number {
  return top + ((topBand - band) * plotHeight) / (topBand - low);
}

/** Height of the newest band's label above its baseline, in drawing units (12 px bold figures). */
const labelAscent = 10;

/**
 * Where the newest band is written: 12 units above its point, or, when that
 * would leave the drawing (a point at the top band), beside the point on its left.
 */
export function newestLabelAt(x: number, y: number): { x: number; y: number } {
  const above = y - 12;
  return above - labelAscent >= 0 ? { x, y: above } : { x: x - 10, y: y + 4 };
}

function gridBands(low: number): number[] {
  const bands: number[] = [];
  for (let band = low; band <= topBand; band++) bands.push(band);
  return bands;
}

function pointLabel(point: BandPoint): string {
  return `${labelOf(sectionLabels, point.kind)} · ${point.title}`;
}

function ChartDrawing({ points }: { points: readonly BandPoint[] }) {
  const [hovered, setHovered] = useState<number | null>(null);
  const low = scaleLow(points);
  const n = points.length;
  const xy = points.map((p, i) => ({ x: pointX(i, n), y: bandY(p.band, low) }));
  const stripWidth = Math.max(16, plotWidth / Math.max(1, n - 1));
  const last = xy[n - 1];
  const newest = newestLabelAt(last.x, last.y);
  const tip = hovered === null ? null : points[hovered];
  return (
    <div className="band-chart" onMouseLeave={() => setHovered(null)}>
      <svg viewBox={`0 0 ${chartWidth} ${chartHeight}`} role="img" aria-label="Band 추이">
        {gridBands(low).map((band) => (
          <g key={band} className="grid">
            <line x1={left} x2={right} y1={bandY(band, low)} y2={bandY(band, low)} />
            <text x={26} y={bandY(band, low) + 4} textAnchor="end">{band}</text>
          </g>
        ))}
        {hovered !== null && (
          <line className="crosshair" x1={xy[hovered].x} x2={xy[hovered].x} y1={top} y2={top + plotHeight} />
        )}
        <polyline className="trend-line" points={xy.map((p) => `${p.x},${p.y}`).join(" ")} />
        {xy.map((p, i) => (
          <circle key={points[i].attemptId} className="dot" cx={p.x} cy={p.y} r={hovered === i ? 6 : 4.5} />
        ))}
        <text className="newest" x={newest.x} y={newest.y} textAnchor="end">{bandText(points[n - 1].band)}</text>
        {n > 1 && (
          <>
            <text className="date" x={xy[0].x} y={194} textAnchor="start">{shortDate(points[0].date)}</text>
            <text className="date" x={last.x} y={194} textAnchor="end">{shortDate(points[n - 1].date)}</text>
          </>
        )}
        {xy.map((p, i) => (
          <rect key={points[i].attemptId} className="hover-strip" x={p.x - stripWidth / 2} y={top} width={stripWidth}
            height={plotHeight} fill="transparent" onMouseEnter={() => setHovered(i)} />
        ))}
      </svg>
      {tip && hovered !== null && (
        <div className="chart-tip" style={{ left: `${(xy[hovered].x / chartWidth) * 100}%`, top: `${(xy[hovered].y / chartHeight) * 100}%` }}>
          <strong>Band {bandText(tip.band)}</strong>
          <span>{shortDate(tip.date)} · {labelOf(sectionLabels, tip.kind)}</span>
          <span>{tip.title}</span>
        </div>
      )}
    </div>
  );
}

function TrendTable({ points }: { points: readonly BandPoint[] }) {
  return (
    <table className="trend-table">
      <thead>
        <tr><th>날짜</th><th>시험</th><th>Band</th></tr>
      </thead>
      <tbody>
        {[...points].reverse().map((p) => (
          <tr key={p.attemptId}>
            <td>{shortDate(p.date)}</td>
            <td>{pointLabel(p)}</td>
            <td>{bandText(p.band)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** The chart over at least one point, oldest first. */
export function BandTrendChart({ points }: { points: readonly BandPoint[] }) {
  const [asTable, setAsTable] = useState(false);
  if (points.length === 0) return null;
  return (
    <section className="stats-card band-trend">
      <div className="stats-card-head">
        <h3>Band 추이 <span className="muted">· 채점한 세트 최근 30회 (1–6)</span></h3>
        <button type="button" className="btn ghost small" onClick={() => setAsTable(!asTable)}>{asTable ? "차트" : "표"}</button>
      </div>
      {asTable ? <TrendTable points={points} /> : <ChartDrawing points={points} />}
    </section>
  );
}
