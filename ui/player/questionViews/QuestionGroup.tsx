// A question group: its instructions and, per question, the head with flag
// and report buttons, the choices or the sentence builder, and after
// submission the marks and the answer key.
import { memo } from "react";
import { WrongAnswerExplanation } from "../../ai/WrongAnswerExplanation";
import type { StoredGroup, StoredQuestion } from "../../data/sets";
import { AlertIcon, CheckIcon, CrossIcon, FlagIcon } from "../../common/controlIcons";
import { tipProps } from "../../common/pressedTitle";
import { BuildSentence } from "./BuildSentence";

export interface QuestionGroupProps {
  group: StoredGroup;
  answers: Record<number, string>;
  onAnswer: (questionId: number, text: string) => void;
  results?: Record<number, boolean> | null;
  flagged?: ReadonlySet<number>;
  onToggleFlag?: (questionId: number) => void;
  reported?: ReadonlySet<number>;
  onToggleReport?: (questionId: number) => void;
}

export function QuestionGroup({ group, answers, results, flagged, reported, ...handlers }: QuestionGroupProps) {
  // Each block is memoised on its own answer, verdict and marks: an answer renders its own question only.
  return (
    <section className="qgroup">
      {group.instructions && <p className="instructions">{group.instructions}</p>}
      {group.questions.map((q) => (
        <QuestionBlock
          key={q.id}
          question={q}
          type={group.type}
          value={answers[q.id] ?? ""}
          submitted={!!results}
          verdict={results?.[q.id]}
          isFlagged={flagged?.has(q.id) ?? false}
          isReported={reported?.has(q.id) ?? false}
          {...handlers}
        />
      ))}
    </section>
  );
}

interface QuestionBlockProps {
  question: StoredQuestion;
  type: StoredGroup["type"];
  value: string;
  submitted: boolean;
  verdict: boolean | undefined;
  isFlagged: boolean;
  isReported: boolean;
  onAnswer: QuestionGroupProps["onAnswer"];
  onToggleFlag?: QuestionGroupProps["onToggleFlag"];
  onToggleReport?: QuestionGroupProps["onToggleReport"];
}

function questionState(isReported: boolean, verdict: boolean | undefined, submitted: boolean): string {
  if (isReported) return "reported";
  if (submitted && verdict !== undefined) return verdict ? "correct" : "wrong";
  return "";
}

const QuestionBlock = memo(function QuestionBlock({
  question: q,
  type,
  value,
  submitted,
  verdict,
  isFlagged,
  isReported,
  onAnswer,
  onToggleFlag,
  onToggleReport,
}: QuestionBlockProps) {
  const state = questionState(isReported, verdict, submitted);
  const accepted = q.answer.join(" / ");
  const className = ["question", state, isFlagged ? "flagged" : ""].filter(Boolean).join(" ");
  // A press turns each button's text to its opposite: the page's tooltip goes with the press.
  const flagLabel = isFlagged ? "나중에 보기 해제" : "나중에 보기";
  const reportLabel = isReported ? "신고 취소 (다시 채점에 넣기)" : "문제가 이상해요: 신고하면 채점에서 뺍니다";

  return (
    <div id={`q-${q.id}`} className={className}>
      <div className="q-head">
        <span className="q-num">{q.number}</span>
        {type === "build" ? (
          <p className="build-line">{q.prompt ?? ""}</p>
        ) : (
          q.prompt && <p className="q-prompt">{q.prompt}</p>
        )}
        <span className="q-tools">
          {onToggleFlag && !submitted && (
            <button
              type="button"
              className={`icon-btn flag-btn${isFlagged ? " on" : ""}`}
              {...tipProps(flagLabel)}
              aria-label={flagLabel}
              aria-pressed={isFlagged}
              onClick={() => onToggleFlag(q.id)}
            >
              <FlagIcon />
            </button>
          )}
          {onToggleReport && (
            <button
              type="button"
              className={`icon-btn report-btn${isReported ? " on" : ""}`}
              {...tipProps(reportLabel)}
              aria-label={reportLabel}
              aria-pressed={isReported}
              onClick={() => onToggleReport(q.id)}
            >
              <AlertIcon />
            </button>
          )}
          {submitted && !isReported && verdict !== undefined && (
            <span className={`mark ${verdict ? "right" : "wrong"}`}>{verdict ? <CheckIcon /> : <CrossIcon />}</span>
          )}
        </span>
      </div>
      {isReported && <p className="q-note">신고한 문항 · 채점과 학습 통계에서 뺍니다</p>}
      {type === "build" ? (
        <BuildSentence question={q} value={value} onChange={(text) => onAnswer(q.id, text)} locked={submitted} />
      ) : (
        <div className="choices">
          {q.options.map((o) => (
            <button
              key={o.key}
              type="button"
              className={`choice${value === o.key ? " on" : ""}`}
              disabled={submitted}
              onClick={() => onAnswer(q.id, value === o.key ? "" : o.key)}
            >
              <b>{o.key}</b> {o.text}
            </button>
          ))}
        </div>
      )}
      {submitted && isReported && <p className="q-key">출제 정답: {accepted}</p>}
      {submitted && !isReported && verdict === false && (
        <>
          <p className="q-key">정답: {accepted}</p>
          <WrongAnswerExplanation questionId={q.id} userAnswer={value} />
        </>
      )}
    </div>
  );
});
