// The statistics tab until the statistics screens are built.
export function StatsTabPlaceholder() {
  return (
    <div className="placeholder-panel">
      <p className="muted">이 화면은 아직 준비되지 않았습니다.</p>
    </div>
  );
}
