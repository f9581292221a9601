// Build a Sentence: the learner assembles a reply from word chunks, optionally
// into a frame whose fixed words surround the slots.
import type { StoredQuestion } from "../../data/sets";
import { capitalizeFirst, fillFrame, joinChunks, parseChunkAnswer, parseFramedAnswer, replyEndMark, slotCount } from "./chunks";

export interface BuildSentenceProps {
  question: StoredQuestion;
  value: string;
  onChange: (text: string) => void;
  locked: boolean;
}

export function BuildSentence({ question, value, onChange, locked }: BuildSentenceProps) {
  const chunks = question.options;
  const frame = question.frame;
  // The chips always follow the answer, so clearing answers from outside clears them.
  const placed = frame ? parseFramedAnswer(value, frame, chunks) : parseChunkAnswer(value, chunks);
  const slots = slotCount(frame);
  const full = placed.length >= slots;
  const textOf = (key: string) => chunks.find((c) => c.key === key)?.text ?? "";

  const report = (keys: string[]) => {
    if (frame) onChange(keys.length === 0 ? "" : fillFrame(frame, keys, chunks));
    else onChange(joinChunks(keys, chunks));
  };
  const place = (key: string) => {
    if (!locked && !full) report([...placed, key]);
  };
  const remove = (at: number) => {
    if (!locked) report(placed.filter((_, i) => i !== at));
  };

  const parts = frame ? frame.split("___") : [];
  const capitalizeLead = !frame || parts[0].trim() === "";
  const chipText = (key: string, at: number) => (at === 0 && capitalizeLead ? capitalizeFirst(textOf(key)) : textOf(key));
  const chip = (key: string, at: number) => (
    <button key={`${key}-${at}`} type="button" className="chip placed" disabled={locked} onClick={() => remove(at)}>
      {chipText(key, at)}
    </button>
  );
  const endMark = replyEndMark(frame, question.answer[0] ?? "");
  const assembled = placed.length > 0 || !!frame;

  return (
    <div className="build">
      <div className="build-reply">
        <span className="avatar">B</span>
        <div className={`build-slots${assembled ? " filled" : ""}`} aria-label="내 답">
          {frame
            ? parts.map((part, i) => (
                <span key={i} className={`frame-part${/^[.,!?;:]/.test(part.trim()) ? " joins" : ""}`}>
                  {part.trim() !== "" && <span className="fixed">{part.trim()}</span>}
                  {i < parts.length - 1 &&
                    (placed[i] !== undefined ? chip(placed[i], i) : <span className="slot" aria-label="빈칸" />)}
                </span>
              ))
            : placed.length > 0
              ? placed.map(chip)
              : (
                  <span className="build-hint">
                    {locked ? "응답하지 않았습니다." : "아래 단어 덩어리를 순서대로 눌러 문장을 만드세요."}
                  </span>
                )}
          {assembled && endMark !== "" && <span className="end-mark">{endMark}</span>}
        </div>
      </div>
      {!locked && (
        <div className="build-bank">
          {chunks
            .filter((c) => !placed.includes(c.key))
            .map((c) => (
              <button key={c.key} type="button" className="chip" disabled={full} onClick={() => place(c.key)}>
                {c.text}
              </button>
            ))}
        </div>
      )}
    </div>
  );
}
