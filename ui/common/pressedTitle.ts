// Tooltips that never cover what their control opened. WebKitGTK shows a
// title's tooltip below the pointer and keeps it there after a press until the
// pointer moves, over the menu, card or line the press just opened (and, for a
// tab, over the title below the tabs). Controls with this tooltip carry
// `data-tip` instead of a title: the page draws one bubble after a delay,
// above the control (below only without room above), drops it on a press until
// the pointer has left and entered again, and never shows it while the
// control's menu is open.
import { useEffect, useRef, type PointerEvent } from "react";
import "./tooltip.css";

/** How long the pointer rests on a control before its tooltip shows. */
export const tipDelayMs = 600;
const gap = 6;

export interface PressedTitleProps {
  "data-tip": string | undefined;
  onPointerDown: (event: PointerEvent<HTMLElement>) => void;
  onPointerEnter: (event: PointerEvent<HTMLElement>) => void;
  onPointerLeave: (event: PointerEvent<HTMLElement>) => void;
}

let bubble: HTMLDivElement | null = null;
let owner: HTMLElement | null = null;
let timer: ReturnType<typeof setTimeout> | undefined;
/** Controls pressed since the pointer entered them: no tooltip until it leaves. */
const pressed = new WeakSet<HTMLElement>();

function hideTip(): void {
  clearTimeout(timer);
  timer = undefined;
  owner = null;
  bubble?.remove();
  bubble = null;
}

/** Above the control, centred and kept inside the window; below it when there is no room above. */
function place(tip: HTMLDivElement, control: DOMRect): void {
  const width = tip.offsetWidth;
  const height = tip.offsetHeight;
  const left = Math.min(Math.max(gap, control.left + control.width / 2 - width / 2), window.innerWidth - width - gap);
  const top = control.top - height - gap >= gap ? control.top - height - gap : control.bottom + gap;
  tip.style.left = `${Math.max(gap, left)}px`;
  tip.style.top = `${top}px`;
}

function showTip(control: HTMLElement): void {
  const text = control.dataset.tip;
  if (!text || pressed.has(control) || !control.isConnected || !control.matches(":hover")) return;
  hideTip();
  owner = control;
  bubble = document.createElement("div");
  bubble.className = "page-tip";
  bubble.setAttribute("role", "tooltip");
  bubble.textContent = text;
  document.body.append(bubble);
  place(bubble, control.getBoundingClientRect());
}

let listening = false;

/** Anything that moves the page or starts typing takes the tooltip away (listened for from the first tooltip on). */
function listenForDismissal(): void {
  if (listening) return;
  listening = true;
  for (const event of ["scroll", "keydown", "blur"] as const) {
    window.addEventListener(event, () => (owner !== null || timer !== undefined ? hideTip() : undefined), true);
  }
}

function scheduleTip(control: HTMLElement): void {
  listenForDismissal();
  hideTip();
  timer = setTimeout(() => showTip(control), tipDelayMs);
}

/** Tooltip props for a control (a list's items may use it directly); `hidden` drops the tooltip (while the control's menu is open). */
export function tipProps(title: string | undefined, hidden = false): PressedTitleProps {
  return {
    "data-tip": hidden ? undefined : title,
    onPointerDown: (event) => {
      pressed.add(event.currentTarget);
      hideTip();
    },
    onPointerEnter: (event) => {
      pressed.delete(event.currentTarget);
      scheduleTip(event.currentTarget);
    },
    onPointerLeave: (event) => {
      pressed.delete(event.currentTarget);
      if (owner === event.currentTarget || timer !== undefined) hideTip();
    },
  };
}

/** `tipProps` for one control, whose tooltip also goes the moment `hidden` turns true or the control goes away. */
export function usePressedTitle(title: string, hidden = false): PressedTitleProps {
  const props = tipProps(title, hidden);
  const shown = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (hidden && shown.current !== null && owner === shown.current) hideTip();
  }, [hidden]);
  useEffect(
    () => () => {
      if (shown.current !== null && owner === shown.current) hideTip();
    },
    [],
  );
  return {
    ...props,
    onPointerEnter: (event) => {
      shown.current = event.currentTarget;
      props.onPointerEnter(event);
    },
  };
}
