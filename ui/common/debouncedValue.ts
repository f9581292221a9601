// A value that follows another once it has stopped changing for a while:
// typed text drives costly work (filtering a long list) once per pause in
// typing, not once per key.
import { startTransition, useEffect, useState } from "react";

export function useDebouncedValue<T>(value: T, delayMs: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    // The work it drives renders as a transition, which a key pressed meanwhile interrupts.
    const timer = setTimeout(() => startTransition(() => setSettled(value)), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs]);
  return settled;
}
