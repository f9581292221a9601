// The test player's printer button and its menu of sheets.
import { memo, useState } from "react";
import { flushSync } from "react-dom";
import { usePressedTitle } from "../common/pressedTitle";
import { openPrintWindow } from "./printWindow";
import type { PrintMode, PrintScope } from "./printLayout";

export interface PrintMenuEntry {
  label: string;
  mode: PrintMode;
  scope: PrintScope;
}

/** The entries the menu offers for an adaptive or plain set, before or after scoring. */
export function printMenuEntries(adaptive: boolean, scored: boolean): PrintMenuEntry[] {
  if (adaptive) {
    return [
      { label: "세 모듈 모두 · 문제지", mode: "questions", scope: "all" },
      { label: "세 모듈 모두 · 문제지 + 정답", mode: "answers", scope: "all" },
      { label: "쉬운 경로만 (1단계 + 하위) · 문제지 + 정답", mode: "answers", scope: "lower" },
      { label: "어려운 경로만 (1단계 + 상위) · 문제지 + 정답", mode: "answers", scope: "upper" },
    ];
  }
  return [
    { label: "문제지 인쇄", mode: "questions", scope: "all" },
    { label: scored ? "문제지 + 정답·채점 결과 인쇄" : "문제지 + 정답 인쇄", mode: "answers", scope: "all" },
  ];
}

export const PrinterIcon = () => (
  <svg className="icon" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2}
    strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M6 9V2h12v7" />
    <path d="M6 18H4a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2" />
    <path d="M6 14h12v8H6z" />
  </svg>
);

export interface PrintMenuProps {
  adaptive: boolean;
  scored: boolean;
  /** Sets the player's print mode and scope; the sheets must reflect them when it returns. */
  onChoose: (mode: PrintMode, scope: PrintScope) => void;
}

export const PrintMenu = memo(function PrintMenu({ adaptive, scored, onChoose }: PrintMenuProps) {
  const [open, setOpen] = useState(false);
  const tooltip = usePressedTitle("인쇄", open);
  const choose = (entry: PrintMenuEntry) => {
    // The sheets are re-rendered before the print job copies them.
    flushSync(() => {
      onChoose(entry.mode, entry.scope);
      setOpen(false);
    });
    void openPrintWindow();
  };
  return (
    <div className="print-menu" onMouseLeave={() => setOpen(false)}>
      <button type="button" className="btn ghost icon-btn" {...tooltip} aria-label="인쇄" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <PrinterIcon />
      </button>
      {open && (
        <div className="print-menu-list" role="menu">
          {printMenuEntries(adaptive, scored).map((entry) => (
            <button key={entry.label} type="button" role="menuitem" className="print-menu-item" onClick={() => choose(entry)}>
              {entry.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
});
