// A row of joined buttons with one of them on: tabs over a page's parts, or a
// small choice among a few values. Their styles come with them.
import "./segmented.css";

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

export interface SegmentChoice<Id extends string | number> {
  id: Id;
  label: string;
  /** The button's tooltip. */
  note?: string;
}

/** Joined buttons choosing one value; `small` for a compact row inside a toolbar. */
export function SegmentedChoice<Id extends string | number>({ choices, current, onPick, small, disabled, className }: {
  choices: readonly SegmentChoice<Id>[];
  current: Id;
  onPick: (id: Id) => void;
  small?: boolean;
  disabled?: boolean;
  className?: string;
}) {
  const classes = ["segmented", small ? "small" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      {choices.map((c) => (
        <button key={String(c.id) || "default"} type="button" title={c.note} disabled={disabled} aria-pressed={c.id === current}
          className={c.id === current ? "on" : undefined} onClick={() => onPick(c.id)}>
          {c.label}
        </button>
      ))}
    </div>
  );
}
