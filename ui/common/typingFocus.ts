// A press on a button would take the focus from the text field the learner was
// typing in. Keys that reach the page after the press (the window may hand
// them over later than the click, or between the button's going down and up)
// would then go to the button, or to nothing and scroll the page. A button
// pressed while typing leaves the focus in the field, so every key goes on
// into it.
import type { MouseEvent } from "react";

const textTypes: ReadonlySet<string> = new Set(["text", "password", "search", "email", "url", "tel", "number"]);

function isTextField(element: Element | null): boolean {
  return element instanceof HTMLTextAreaElement || (element instanceof HTMLInputElement && textTypes.has(element.type));
}

export interface TypingPressProps {
  onMouseDown: (event: MouseEvent<HTMLElement>) => void;
  onClick: () => void;
}

/** A button's press handlers: `press` runs, and a pointer press leaves the focus in the field being typed in. */
export function keepsTypingFocus(press: () => void): TypingPressProps {
  return {
    onMouseDown: (event) => {
      if (isTextField(document.activeElement)) event.preventDefault();
    },
    onClick: press,
  };
}
