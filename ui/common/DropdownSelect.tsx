// A keyboard-navigable drop-down: a list-box button and a menu of options.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import {
  dropdownEntries,
  initialHighlight,
  moveHighlight,
  opensUpward,
  type DropdownOption,
} from "./dropdownLogic";
import "./dropdown.css";

export type { DropdownOption } from "./dropdownLogic";

export interface DropdownSelectProps {
  options: readonly DropdownOption[];
  value: string;
  onChange: (key: string) => void;
  disabled?: boolean;
  placeholder?: string;
  plain?: boolean;
  required?: boolean;
}

export function DropdownSelect({
  options,
  value,
  onChange,
  disabled = false,
  placeholder = "선택…",
  plain = false,
  required = false,
}: DropdownSelectProps) {
  const [open, setOpen] = useState(false);
  const [up, setUp] = useState(false);
  const [active, setActive] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const entries = dropdownEntries(options, value, required);
  const selected = options.find((o) => o.key === value);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (e: MouseEvent) => {
      if (!rootRef.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPointerDown);
    return () => document.removeEventListener("mousedown", onPointerDown);
  }, [open]);

  const openMenu = () => {
    const rect = buttonRef.current?.getBoundingClientRect();
    setUp(rect ? opensUpward(window.innerHeight, rect.top, rect.bottom, options.length) : false);
    setActive(initialHighlight(entries, value));
    setOpen(true);
  };

  const pick = (key: string) => {
    setOpen(false);
    onChange(key);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (disabled) return;
    if (!open) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        openMenu();
      }
      return;
    }
    switch (e.key) {
      case "ArrowDown":
      case "ArrowUp":
        e.preventDefault();
        setActive((i) => moveHighlight(i, e.key === "ArrowDown" ? 1 : -1, entries.length));
        break;
      case "Enter":
      case " ":
        e.preventDefault();
        if (entries[active]) pick(entries[active].key);
        break;
      case "Escape":
        e.preventDefault();
        setOpen(false);
        break;
    }
  };

  return (
    <div ref={rootRef} className={"dropdown" + (open ? " open" : "")} onKeyDown={onKeyDown}>
      <button
        ref={buttonRef}
        type="button"
        className="dropdown-btn"
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => (open ? setOpen(false) : openMenu())}
      >
        {selected ? (
          <span className="dropdown-value">
            {!plain && <b>{selected.key}</b>}
            {!plain && " "}
            {selected.text}
          </span>
        ) : (
          <span className="dropdown-value placeholder">{placeholder}</span>
        )}
        <svg className="dropdown-caret" width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <path d="M2 3.5 5 6.5 8 3.5" fill="none" stroke="currentColor" strokeWidth="1.5" />
        </svg>
      </button>
      {open && (
        <ul className={"dropdown-menu" + (up ? " up" : "")} role="listbox">
          {entries.map((entry, i) => {
            const isSelected = !entry.clear && entry.key === value;
            return (
              <li
                key={entry.clear ? "\u0000clear" : entry.key}
                role="option"
                aria-selected={isSelected}
                className={"dropdown-item" + (entry.clear ? " clear" : "") + (i === active ? " active" : "")}
                onMouseMove={(e) => {
                  // Only a pointer that moves takes the highlight: one resting where the menu opens
                  // (met by the browser's hover update after layout, or a made-up move of no distance)
                  // leaves the keys' choice.
                  if (e.movementX !== 0 || e.movementY !== 0) setActive(i);
                }}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => pick(entry.key)}
              >
                {entry.clear ? (
                  entry.text
                ) : (
                  <>
                    {!plain && <b>{entry.key}</b>}
                    {!plain && " "}
                    {entry.text}
                    {isSelected && <span className="dropdown-check" aria-hidden="true">✓</span>}
                  </>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
