// One action at a time in a settings section: the running action's name for
// its button, and its outcome as the section's one message line.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../common/errorText";
import { usePressGuard } from "../common/pressGuard";

export type SectionMessage = { kind: "ok" | "error"; text: string } | null;

export interface SectionAction<A> {
  /** The running action, or null. */
  action: A | null;
  message: SectionMessage;
  setMessage: (message: SectionMessage) => void;
  /** Runs `task` unless an action runs; its result or failure text becomes the message. */
  run: (name: A, task: () => Promise<SectionMessage | void>) => Promise<void>;
}

/** `afterEach` runs when any action has ended, also a failed one. */
export function useSectionAction<A>(afterEach?: () => void): SectionAction<A> {
  const [action, setAction] = useState<A | null>(null);
  const [message, setMessage] = useState<SectionMessage>(null);
  const press = usePressGuard();
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = (name: A, task: () => Promise<SectionMessage | void>) =>
    press.run(async () => {
      setAction(name);
      setMessage(null);
      try {
        const result = await task();
        if (result && mounted.current) setMessage(result);
      } catch (error) {
        if (mounted.current) setMessage({ kind: "error", text: errorText(error) });
      } finally {
        if (mounted.current) setAction(null);
        afterEach?.();
      }
    }).then(() => {});
  return { action, message, setMessage, run };
}
