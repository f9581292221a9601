// The player's work area: the passage with its audio and highlights, the
// questions, and the question navigator.
import { memo, useMemo, useState } from "react";
import type { StoredSet } from "../data/sets";
import { AudioPlayer } from "./AudioPlayer";
import { Highlighter } from "./Highlighter";
import { sanitizeStoredHtml } from "./highlights";
import { FlagIcon } from "../common/controlIcons";
import { htmlText } from "../model/htmlContent";
import type { TestResult, VisiblePassage } from "./playerModel";
import { CompleteTheWords } from "./questionViews/CompleteTheWords";
import { cwordInstructions } from "./questionViews/cwordSlots";
import { QuestionGroup } from "./questionViews/QuestionGroup";
import { isAnswered, type Answers } from "./scoring";
import { SpeakButton } from "./SpeakButton";

export interface WorkAreaProps {
  set: StoredSet;
  current: VisiblePassage;
  visible: VisiblePassage[];
  listening: boolean;
  answers: Answers;
  marked: Record<number, string>;
  result: TestResult | null;
  flagged: ReadonlySet<number>;
  reported: ReadonlySet<number>;
  forwardOnly: boolean;
  onAnswer: (questionId: number, text: string) => void;
  onToggleFlag: (questionId: number) => void;
  onToggleReport?: (questionId: number) => void;
  onMarked: (passageId: number, html: string) => void;
  onGoToQuestion: (passageIndex: number, questionId: number) => void;
}

// An answer renders the work area, but the passage, the audio, the other
// questions and the navigator are memoised on what they show: a key typed in a
// blank renders that blank only.
export function WorkArea(props: WorkAreaProps) {
  const { set, current, listening, answers, marked, result, flagged, reported } = props;
  const passage = current.passage;
  const groups = passage.groups;
  const allCword = groups.length > 0 && groups.every((g) => g.type === "cword");
  const allBuild = groups.length > 0 && groups.every((g) => g.type === "build");
  const results = result ? result.byQuestion : null;
  const [textEl, setTextEl] = useState<HTMLDivElement | null>(null);
  const passageHtml = useMemo(
    () => sanitizeStoredHtml(marked[passage.id] ?? passage.bodyHtml),
    [marked, passage.id, passage.bodyHtml],
  );
  const showText = !listening || !!result;
  const introHtml = useMemo(() => sanitizeStoredHtml(passage.bodyHtml), [passage.bodyHtml]);
  const answered = useAnsweredIds(answers);

  return (
    <div
      className={`split lookup-zone${allCword || allBuild ? " single" : ""}`}
      data-test-id={set.id}
    >
      {!allBuild && (
        <div className="passage-col">
          {passage.title && <h2 className="passage-title">{passage.title}</h2>}
          {listening && <ListeningAudio audio={passage.audio} script={passage.bodyHtml} />}
          {listening && !result && <p className="sub">스크립트는 제출한 뒤에 볼 수 있습니다.</p>}
          {allCword && <p className="instructions cword-instructions">{cwordInstructions(groups)}</p>}
          {allCword ? (
            <CompleteTheWords
              bodyHtml={passage.bodyHtml}
              questions={groups.flatMap((g) => g.questions)}
              answers={answers}
              onAnswer={props.onAnswer}
              results={results}
            />
          ) : (
            showText && <PassageText key={passage.id} html={passageHtml} onElement={setTextEl} />
          )}
        </div>
      )}
      {!allCword && (
        <div className="question-col">
          {allBuild && passage.bodyHtml.trim() !== "" && (
            <div className="build-intro" dangerouslySetInnerHTML={{ __html: introHtml }} />
          )}
          {groups.map((g) => (
            <QuestionGroup
              key={g.id}
              group={g}
              answers={answers}
              onAnswer={props.onAnswer}
              results={results}
              flagged={flagged}
              onToggleFlag={props.onToggleFlag}
              reported={reported}
              onToggleReport={props.onToggleReport}
            />
          ))}
        </div>
      )}
      {!allCword && showText && !allBuild && (
        <Highlighter container={textEl} onChange={(html) => props.onMarked(passage.id, html)} />
      )}
      <QuestionNavigator
        visible={props.visible}
        current={current}
        listening={listening}
        answered={answered}
        result={result}
        flagged={flagged}
        reported={reported}
        forwardOnly={props.forwardOnly}
        onGoToQuestion={props.onGoToQuestion}
      />
    </div>
  );
}

/** The ids of the answered questions; the same set while no question changes between answered and not. */
function useAnsweredIds(answers: Answers): ReadonlySet<number> {
  const ids = Object.keys(answers).filter((id) => isAnswered(answers[Number(id)]));
  const key = ids.join(",");
  return useMemo(() => new Set(key === "" ? [] : key.split(",").map(Number)), [key]);
}

/** The passage text, the highlighter's container; drawn again only when its HTML changes. */
const PassageText = memo(function PassageText({ html, onElement }: { html: string; onElement: (el: HTMLDivElement | null) => void }) {
  return <div ref={onElement} className="passage-text" dangerouslySetInnerHTML={{ __html: html }} />;
});

/** The passage's recorded audio, or its script read aloud when it has none. */
const ListeningAudio = memo(function ListeningAudio({ audio, script }: { audio: string | null; script: string }) {
  if (audio) return <AudioPlayer source={audio} />;
  if (script.trim() !== "") return <SpeakButton text={htmlText(script)} />;
  return <p className="sub">이 섹션에는 음성이 없습니다.</p>;
});

interface QuestionNavigatorProps {
  visible: VisiblePassage[];
  current: VisiblePassage;
  listening: boolean;
  answered: ReadonlySet<number>;
  result: TestResult | null;
  flagged: ReadonlySet<number>;
  reported: ReadonlySet<number>;
  forwardOnly: boolean;
  onGoToQuestion: (passageIndex: number, questionId: number) => void;
}

const QuestionNavigator = memo(function QuestionNavigator({
  visible,
  current,
  listening,
  answered,
  result,
  flagged,
  reported,
  forwardOnly,
  onGoToQuestion,
}: QuestionNavigatorProps) {
  const flaggedCount = flagged.size;
  return (
    <nav className="qnav" aria-label="문항 이동">
      <h3>문항 이동</h3>
      {visible.map((v, i) => (
        <div key={v.passage.id} className={`qnav-block${v === current ? " on" : ""}`}>
          <span className="qnav-label">
            {listening ? "Part" : "Passage"} {i + 1}
          </span>
          <div className="qnav-buttons">
            {v.passage.groups.flatMap((g) =>
              g.questions.map((q) => {
                const isFlagged = flagged.has(q.id);
                let state = "";
                if (reported.has(q.id)) state = "reported";
                else if (result && result.byQuestion[q.id] !== undefined) state = result.byQuestion[q.id] ? "correct" : "wrong";
                else if (answered.has(q.id)) state = "answered";
                const className = ["qnav-btn", state, isFlagged ? "flagged" : ""].filter(Boolean).join(" ");
                return (
                  <button
                    key={q.id}
                    type="button"
                    className={className}
                    title={isFlagged ? `${q.number}번 · 나중에 보기` : `${q.number}번`}
                    disabled={forwardOnly && v !== current}
                    onClick={() => onGoToQuestion(v.index, q.id)}
                  >
                    {q.number}
                  </button>
                );
              }),
            )}
          </div>
        </div>
      ))}
      {!result && flaggedCount > 0 && (
        <p className="qnav-legend">
          <FlagIcon /> 나중에 보기 {flaggedCount}
        </p>
      )}
    </nav>
  );
});
