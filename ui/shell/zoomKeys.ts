// Page zoom from the keyboard and the wheel, and the swallowed reload keys.
import { zoomStep } from "./prefs";

type Keys = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey">;
type Wheel = Pick<WheelEvent, "deltaY" | "ctrlKey">;

/** F5, or R with Ctrl or Meta and without Alt: the page is never reloaded from the keyboard. */
export function isReloadKey(e: Keys): boolean {
  if (e.key === "F5") return true;
  return (e.key === "r" || e.key === "R") && (e.ctrlKey || e.metaKey) && !e.altKey;
}

/** The zoom a key asks for (before clamping), or null when it is not a zoom key. */
export function zoomForKey(e: Keys, zoom: number): number | null {
  if (!e.ctrlKey || e.altKey) return null;
  switch (e.key) {
    case "=":
    case "+":
      return zoom + zoomStep;
    case "-":
      return zoom - zoomStep;
    case "0":
      return 1;
    default:
      return null;
  }
}

/** The zoom a wheel movement asks for, or null without Ctrl; upwards enlarges. */
export function zoomForWheel(e: Wheel, zoom: number): number | null {
  if (!e.ctrlKey) return null;
  return e.deltaY < 0 ? zoom + zoomStep : zoom - zoomStep;
}
