// A row of tab buttons over a page's parts, one of them on.
export interface TabChoice<Id extends string> {
  id: Id;
  label: string;
}

export function SegmentedTabs<Id extends string>({ tabs, current, onSelect, className }: {
  tabs: readonly TabChoice<Id>[];
  current: Id;
  onSelect: (id: Id) => void;
  className: string;
}) {
  return (
    <div className={`segmented ${className}`} role="tablist">
      {tabs.map((t) => (
        <button key={t.id} type="button" role="tab" aria-selected={t.id === current} className={t.id === current ? "on" : ""}
          onClick={() => onSelect(t.id)}>
          {t.label}
        </button>
      ))}
    </div>
  );
}
