// A key typed into a text field changes only the field's own text, but WebKit
// lays the text out again from the nearest layout boundary up, and a field
// whose width comes from its container or its text (nearly all of ours) is
// no boundary: each key laid out and repainted the screen around it, tens of
// milliseconds a key. While a field has the focus it is held at the size it
// has, with size and layout containment, so that a key lays out and paints
// the field alone; it is let go when the focus leaves, so that the field
// follows its layout again. A size the page gives the field (a style width, a
// height dragged with the grip) still applies while it is held.

type TextField = HTMLInputElement | HTMLTextAreaElement;

/** Input types whose text the learner types; the others have no text to lay out. */
const typedInputTypes = new Set(["text", "search", "password", "email", "url", "tel", "number"]);

export function isTypedField(target: EventTarget | null): target is TextField {
  if (target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && typedInputTypes.has(target.type);
}

const px = (value: string) => parseFloat(value) || 0;

/** Holds the field at its present content size; a field that is not shown is left as it is. */
export function holdFieldSize(field: TextField): void {
  if (field.getClientRects().length === 0) return;
  const style = getComputedStyle(field);
  // A contained box gives its text no baseline: a field set on the line's
  // baseline (a blank in a sentence) would rise, so it is left as it is.
  if (style.display.startsWith("inline") && style.verticalAlign === "baseline") return;
  const box = field.getBoundingClientRect();
  const width = box.width - px(style.borderLeftWidth) - px(style.paddingLeft) - px(style.paddingRight) - px(style.borderRightWidth);
  const height = box.height - px(style.borderTopWidth) - px(style.paddingTop) - px(style.paddingBottom) - px(style.borderBottomWidth);
  if (width < 0 || height < 0) return;
  field.style.setProperty("contain-intrinsic-size", `${width}px ${height}px`);
  field.style.setProperty("contain", "size layout");
}

export function releaseFieldSize(field: TextField): void {
  field.style.removeProperty("contain");
  field.style.removeProperty("contain-intrinsic-size");
}

/** Holds every text field of `root` while it has the focus; returns a function that stops it. */
export function holdFocusedFieldSizes(root: Document = document): () => void {
  const onFocusIn = (event: FocusEvent) => {
    if (isTypedField(event.target)) holdFieldSize(event.target);
  };
  const onFocusOut = (event: FocusEvent) => {
    if (isTypedField(event.target)) releaseFieldSize(event.target);
  };
  root.addEventListener("focusin", onFocusIn, true);
  root.addEventListener("focusout", onFocusOut, true);
  return () => {
    root.removeEventListener("focusin", onFocusIn, true);
    root.removeEventListener("focusout", onFocusOut, true);
  };
}
