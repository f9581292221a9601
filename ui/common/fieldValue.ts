// A text field whose text the browser keeps. A controlled field has React
// write its value back on every key (a text area's default text, an input's
// value attribute: a change to the page each time). Here React writes nothing
// while the learner types; only a value changed from outside (cleared after a
// save, restored, another task) is written into the field.
import { useLayoutEffect, useRef, type RefObject } from "react";

/** A ref for a field rendered without `value` or `defaultValue`; the field shows `value` from its first drawing on. */
export function useFieldValue<T extends HTMLInputElement | HTMLTextAreaElement>(value: string): RefObject<T | null> {
  const field = useRef<T>(null);
  useLayoutEffect(() => {
    const element = field.current;
    if (element && element.value !== value) element.value = value;
  }, [value]);
  return field;
}

/**
 * What a field holds once `stored` was taken from its front: the keys typed
 * since, or all of it when it was changed otherwise.
 */
export function textAfter(current: string, stored: string): string {
  return current.startsWith(stored) ? current.slice(stored.length) : current;
}

/**
 * Takes `stored` off the front of the field's text as it is at this moment and
 * returns what stays. Read from the field itself, not from a copy of its text
 * that a key still on its way to the page's state may be ahead of.
 */
export function keepTypedAfter(field: HTMLInputElement | HTMLTextAreaElement, stored: string): string {
  const rest = textAfter(field.value, stored);
  if (rest !== field.value) field.value = rest;
  return rest;
}
