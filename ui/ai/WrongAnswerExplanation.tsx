// The explanation block of one wrong answer: the cached explanation when there
// is one, otherwise a button that asks the learner's chosen AI tool.
import { useEffect, useRef, useState } from "react";
import { usePressGuard } from "../common/pressGuard";
import { BulbIcon } from "./aiIcons";
import { errorText } from "./client";
import { askExplanation, loadExplanation, type AiExplanation } from "./explanation";
import { loadAiSettings } from "./settings";

function ExplanationView({ explanation }: { explanation: AiExplanation }) {
  return (
    <>
      {explanation.evidence && (
        <blockquote className="explain-evidence">
          <span className="muted">근거</span> {explanation.evidence}
        </blockquote>
      )}
      {explanation.paraphrases.map((pair, i) => (
        <p key={i} className="explain-pair">
          <b>{pair.question}</b> = {pair.passage}
        </p>
      ))}
      <p>{explanation.explanation}</p>
      {explanation.whyNot && (
        <p>
          <span className="muted">내 답</span> {explanation.whyNot}
        </p>
      )}
      {explanation.tip && <p className="explain-tip"><BulbIcon /> {explanation.tip}</p>}
    </>
  );
}

export function WrongAnswerExplanation({ questionId, userAnswer }: { questionId: number; userAnswer: string }) {
  const [explanation, setExplanation] = useState<AiExplanation | null>(null);
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Answers that arrive after the question or answer changed are dropped.
  const current = useRef(0);
  const press = usePressGuard();

  useEffect(() => {
    const token = ++current.current;
    setExplanation(null);
    setError(null);
    setAsking(false);
    loadExplanation(questionId, userAnswer).then(
      (cached) => token === current.current && setExplanation(cached),
      () => {},
    );
  }, [questionId, userAnswer]);

  // One ask per question and answer at a time; another question asks at once.
  const ask = () => {
    const token = current.current;
    void press.run(async () => {
      setAsking(true);
      setError(null);
      try {
        const result = await askExplanation(loadAiSettings(), questionId, userAnswer);
        if (token === current.current) setExplanation(result);
      } catch (e) {
        if (token === current.current) setError(errorText(e));
      }
      if (token === current.current) setAsking(false);
    }, token);
  };

  if (!explanation) {
    return (
      <div className="explain">
        <button type="button" className="btn explain-ask" disabled={asking} onClick={ask}>
          <BulbIcon /> {asking ? "AI가 지문을 살펴보는 중…" : "왜 틀렸나요?"}
        </button>
        {error && <p className="error">{error}</p>}
      </div>
    );
  }
  return (
    <div className="explain">
      <ExplanationView explanation={explanation} />
      <button type="button" className="link-btn" disabled={asking} onClick={ask}>
        {asking ? "다시 묻는 중…" : "다시 해설 받기"}
      </button>
      {error && <p className="error">{error}</p>}
    </div>
  );
}
