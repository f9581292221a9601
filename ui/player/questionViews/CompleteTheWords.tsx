// Complete the Words: the paragraph with one input per "[[n]]" blank, each
// after the visible start of its word.
import { createPortal } from "react-dom";
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useFieldValue } from "../../common/fieldValue";
import { filledWordAttribute } from "../../data/dictionary";
import type { StoredQuestion } from "../../data/sets";
import { sanitizeStoredHtml } from "../highlights";
import { withCwordSlots } from "./cwordSlots";

export interface CompleteTheWordsProps {
  bodyHtml: string;
  questions: StoredQuestion[];
  answers: Record<number, string>;
  onAnswer: (questionId: number, text: string) => void;
  results?: Record<number, boolean> | null;
}

export function CompleteTheWords({ bodyHtml, questions, answers, onAnswer, results }: CompleteTheWordsProps) {
  const container = useRef<HTMLDivElement>(null);
  const [slots, setSlots] = useState<[StoredQuestion, Element][]>([]);
  const html = useMemo(() => withCwordSlots(sanitizeStoredHtml(bodyHtml)), [bodyHtml]);
  // Re-pair only when the blanks' questions change, not on every new list object:
  // rewriting the body would drop the focus of the blank being typed in.
  const pairing = questions.map((q) => `${q.id}:${q.number}`).join(",");
  const questionsRef = useRef(questions);
  questionsRef.current = questions;

  useLayoutEffect(() => {
    const root = container.current;
    if (!root) return;
    root.innerHTML = html;
    const byNumber = new Map(questionsRef.current.map((q) => [q.number, q]));
    const paired: [StoredQuestion, Element][] = [];
    const taken = new Set<number>();
    for (const slot of Array.from(root.querySelectorAll(".cword-slot"))) {
      const q = byNumber.get(Number(slot.getAttribute("data-n")));
      if (q && !taken.has(q.id)) {
        taken.add(q.id);
        paired.push([q, slot]);
      }
    }
    setSlots(paired);
  }, [html, pairing]);

  const onKeyDown = useCallback((e: KeyboardEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    if (e.key === "Enter" || (e.key === " " && input.value !== "")) {
      e.preventDefault();
      const inputs = Array.from(container.current?.querySelectorAll<HTMLInputElement>("input.cword-input") ?? []);
      inputs[inputs.indexOf(input) + 1]?.focus();
    }
  }, []);

  const submitted = !!results;
  // Each blank is memoised on its own answer: a key renders the blank typed in, not its neighbours.
  return (
    <>
      <div ref={container} className="passage-text cword-text" />
      {slots.map(([q, slot]) =>
        createPortal(
          <CwordBlank
            question={q}
            value={answers[q.id] ?? ""}
            verdict={submitted ? (results![q.id] === true ? "correct" : results![q.id] === false ? "wrong" : "") : ""}
            submitted={submitted}
            onAnswer={onAnswer}
            onKeyDown={onKeyDown}
          />,
          slot,
          String(q.id),
        ),
      )}
    </>
  );
}

interface CwordBlankProps {
  question: StoredQuestion;
  value: string;
  verdict: "" | "correct" | "wrong";
  submitted: boolean;
  onAnswer: (questionId: number, text: string) => void;
  onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void;
}

const CwordBlank = memo(function CwordBlank({ question: q, value, verdict, submitted, onAnswer, onKeyDown }: CwordBlankProps) {
  const field = useFieldValue<HTMLInputElement>(value);
  const key = q.answer[0] ?? "";
  // The answer's length sets the width, which typing leaves alone: a width
  // that followed the typed text laid the passage out again on every key.
  const width = Math.max(key.length, 2) + 1.2;
  return (
    // The word look-up reads the sentence with the blank filled by its answer.
    <span className="cword-word" id={`q-${q.id}`} {...{ [filledWordAttribute]: (q.prompt ?? "") + key }}>
      {q.prompt ?? ""}
      <input
        ref={field}
        className={`cword-input${verdict ? " " + verdict : ""}`}
        placeholder={"_".repeat(key.length)}
        style={{ width: `${width}ch` }}
        spellCheck={false}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        aria-label={`${q.number}번 빈칸`}
        disabled={submitted}
        onChange={(e) => onAnswer(q.id, e.target.value)}
        onKeyDown={onKeyDown}
      />
      {verdict === "wrong" && <span className="cword-key">{key}</span>}
    </span>
  );
});
