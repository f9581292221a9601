// A control's tooltip must not cover what pressing it opened (a menu, a card,
// a result line): the title is dropped from the press until the pointer has
// left the control, and comes back when it enters again.
import { useState } from "react";

export interface PressedTitleProps {
  title: string | undefined;
  onPointerDown: () => void;
  onPointerEnter: () => void;
  onPointerLeave: () => void;
}

/** Props for a control with the tooltip `title`; `hidden` drops it as well (while the control's menu is open). */
export function usePressedTitle(title: string, hidden = false): PressedTitleProps {
  const [pressed, setPressed] = useState(false);
  return {
    title: pressed || hidden ? undefined : title,
    onPointerDown: () => setPressed(true),
    onPointerEnter: () => setPressed(false),
    onPointerLeave: () => setPressed(false),
  };
}
