// The frameless window's own title bar: window controls and the drag region.
import type { MouseEvent } from "react";
import { invoke } from "../data/bridge";
import { Icon, type IconName } from "../common/icons";

interface WindowControl {
  command: string;
  label: string;
  icon: IconName;
  className: string;
}

const controls: readonly WindowControl[] = [
  { command: "window|close", label: "닫기", icon: "close", className: "close" },
  { command: "window|minimize", label: "최소화", icon: "minimize", className: "minimize" },
  { command: "window|toggle_maximize", label: "최대화", icon: "maximize", className: "maximize" },
];

// A failed window call leaves the window as it is; there is nothing to report.
function windowCall(command: string): void {
  invoke(command).catch(() => {});
}

function startDragging(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0) return;
  if (event.target instanceof Element && event.target.closest("button")) return;
  windowCall("window|start_dragging");
}

export function TitleBar({ title }: { title: string }) {
  return (
    <header className="titlebar" onMouseDown={startDragging}>
      <div className="window-controls">
        {controls.map((control) => (
          <button
            key={control.command}
            type="button"
            className={`window-control ${control.className}`}
            aria-label={control.label}
            onClick={() => windowCall(control.command)}
          >
            <Icon name={control.icon} size={8} strokeWidth={3} />
          </button>
        ))}
      </div>
      <div className="titlebar-title">{title}</div>
    </header>
  );
}
