// A press on a button takes the focus from the text field the learner was
// typing in. Keys that reach the page after the press (the window may hand
// them over later than the click) would then go to the button, or to nothing
// and scroll the page. A button pressed while typing notes the field as the
// pointer goes down and gives the focus back once its press is handled.
import type { MouseEvent } from "react";

let typingIn: HTMLInputElement | HTMLTextAreaElement | null = null;

function isTextField(element: Element | null): element is HTMLInputElement | HTMLTextAreaElement {
  return element instanceof HTMLTextAreaElement || (element instanceof HTMLInputElement && element.type === "text");
}

export interface TypingPressProps {
  onMouseDown: () => void;
  onClick: (event: MouseEvent<HTMLElement>) => void;
}

/** A button's press handlers: `press` runs, then a pointer press gives the focus back to the field it took it from. */
export function keepsTypingFocus(press: () => void): TypingPressProps {
  return {
    onMouseDown: () => {
      const active = document.activeElement;
      typingIn = isTextField(active) ? active : null;
    },
    onClick: (event) => {
      // A press from the keyboard (no pointer) leaves the focus where the learner put it.
      const field = event.detail > 0 ? typingIn : null;
      typingIn = null;
      press();
      if (field && field.isConnected && !field.disabled) field.focus({ preventScroll: true });
    },
  };
}
