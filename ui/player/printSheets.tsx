// Printed sheets: question sheets with a cover band, answer keys with a score
// box, and task sheets. They are rendered into the document body, outside the
// application root; the screen styles hide them and the print styles show only them.
import { Fragment, memo, useMemo } from "react";
import { createPortal } from "react-dom";
import type { StoredPassage, StoredQuestion, StoredSet } from "../data/sets";
import { splitParagraphs } from "../model/paragraphs";
import { sanitizeStoredHtml } from "./highlights";
import { cwordInstructions } from "./questionViews/cwordSlots";
import { moduleLabels } from "../data/labels";
import { isAdaptiveSet, moduleMinutes, modulePassages } from "./routing";
import {
  answerKeyRows,
  bandSteps,
  cefrScaleCells,
  cwordPrintHtml,
  koreanDate,
  printJobTitle,
  printScopes,
  routeRuleText,
  ruledLineCount,
  scoreBox,
  sheetSectionNames,
  sheetTimeText,
  splitKeyRows,
  taskSheetsName,
  testSheetsName,
  type AnswerKeyRow,
  type PrintMode,
  type PrintResponses,
  type PrintResults,
  type PrintScope,
} from "./printLayout";
import { printTitleAttribute } from "./printWindow";
import "./print.css";

/** The set a sheet prints; adaptive sheets hold one module's passages. */
type SheetSet = Pick<StoredSet, "title" | "kind" | "passages">;

const closingNote =
  "밴드는 정답률로 본 앱의 추정치입니다(ETS는 읽기·듣기를 적응형으로 채점해 공식 환산표가 없습니다). " +
  "이상한 문항은 앱에서 신고하면 채점에서 빠집니다.";

/**
 * The set with its stored HTML rebuilt by the sanitiser the player shows it
 * through, before it enters the document (and, through the print job, the print window).
 */
function withSanitizedHtml<T extends SheetSet>(test: T): T {
  const passages = test.passages.map((p) => ({
    ...p,
    bodyHtml: sanitizeStoredHtml(p.bodyHtml),
    sampleHtml: p.sampleHtml === null ? null : sanitizeStoredHtml(p.sampleHtml),
  }));
  return { ...test, passages };
}

function questionsOfPassages(passages: readonly StoredPassage[]): StoredQuestion[] {
  return passages.flatMap((p) => p.groups.flatMap((g) => g.questions));
}

function isCwordPassage(passage: StoredPassage): boolean {
  return passage.groups.length > 0 && passage.groups.every((g) => g.type === "cword");
}

/**
 * A header line that wraps only between its " · " parts: Hangul may otherwise
 * break anywhere, which parted "12" from "분" or "17" from "일".
 */
function KeptParts({ text }: { text: string }) {
  return text.split(" · ").map((part, i) => (
    <Fragment key={i}>
      {i > 0 && " · "}
      <span className="ps-keep">{part}</span>
    </Fragment>
  ));
}

function SheetMeta({ left, today }: { left: string; today: Date }) {
  return (
    <div className="ps-meta">
      <span>
        <KeptParts text={left} />
      </span>
      <span>
        <span className="ps-keep">이름 ______________</span> <span className="ps-keep">날짜 {koreanDate(today)}</span>
      </span>
    </div>
  );
}

function Html({ html, className }: { html: string; className?: string }) {
  return <div className={className} dangerouslySetInnerHTML={{ __html: html }} />;
}

function PassageBody({ passage, kind, mode }: { passage: StoredPassage; kind: string; mode: PrintMode }) {
  if (isCwordPassage(passage)) {
    const questions = passage.groups.flatMap((g) => g.questions);
    return (
      <>
        <p className="ps-instr">{cwordInstructions(passage.groups)}</p>
        <Html className="ps-body ps-cword" html={cwordPrintHtml(passage.bodyHtml, questions)} />
      </>
    );
  }
  if (passage.bodyHtml === "") return null;
  if (kind === "listening") {
    if (mode !== "answers") return null;
    return (
      <details className="ps-script" open>
        <summary>Script</summary>
        <Html className="ps-body" html={passage.bodyHtml} />
      </details>
    );
  }
  return <Html className="ps-body" html={passage.bodyHtml} />;
}

function QuestionBlock({ question, type }: { question: StoredQuestion; type: string }) {
  const lineLength = type === "build" ? 44 : 20;
  return (
    <div className="ps-q">
      <p className="ps-prompt">
        <b>{question.number}</b> {question.prompt ?? ""}
      </p>
      {type === "mcq" && question.options.length > 0 && (
        <ul className="ps-options">
          {question.options.map((o) => (
            <li key={o.key}>
              <b>{o.key}</b> {o.text}
            </li>
          ))}
        </ul>
      )}
      {type === "build" && (
        <>
          {question.frame && <p className="ps-frame">{question.frame}</p>}
          <p className="ps-chunks">
            {question.options.map((o) => (
              <span key={o.key} className="ps-chunk">
                {o.text}
              </span>
            ))}
          </p>
        </>
      )}
      <p className="ps-answer-line">답: {"_".repeat(lineLength)}</p>
    </div>
  );
}

function PassageSection({ passage, position, kind, mode }: { passage: StoredPassage; position: number; kind: string; mode: PrintMode }) {
  const fallback = `${kind === "listening" ? "Section" : "Passage"} ${position}`;
  return (
    <section className="ps-passage">
      <h2>{passage.title || fallback}</h2>
      <PassageBody passage={passage} kind={kind} mode={mode} />
      {!isCwordPassage(passage) &&
        passage.groups.map((group) => (
          <div key={group.id} className="ps-group">
            {group.instructions && <p className="ps-instr">{group.instructions}</p>}
            {group.questions.map((q) => (
              <QuestionBlock key={q.id} question={q} type={group.type} />
            ))}
          </div>
        ))}
    </section>
  );
}

function KeyTable({ rows, withResults }: { rows: readonly AnswerKeyRow[]; withResults: boolean }) {
  return (
    <table className="ps-key-table">
      <thead>
        <tr>
          <th>번호</th>
          <th>정답</th>
          {withResults && <th>내 답</th>}
          {withResults && <th>결과</th>}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.id} className={r.verdict === "X" ? "wrong" : undefined}>
            <td>{r.label}</td>
            <td>{r.key}</td>
            {withResults && <td>{r.mine}</td>}
            {withResults && <td>{r.verdict}</td>}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function ScoreBoxView({ questionIds, results }: { questionIds: number[]; results: PrintResults }) {
  const box = scoreBox(questionIds, results);
  return (
    <div className="ps-score">
      <div className="ps-score-cell">
        <span className="ps-score-label">맞힌 문항</span>
        <strong>
          {box.correct} / {box.scored}
        </strong>
      </div>
      <div className="ps-score-cell">
        <span className="ps-score-label">추정 밴드</span>
        <strong className="ps-band">{box.band.toFixed(1)}</strong>
        <span>CEFR {box.cefr}</span>
      </div>
      <table className="ps-scale">
        <tbody>
          <tr>
            {bandSteps.map((step) => (
              <td key={step} className={step === box.band ? "on" : undefined}>
                {step.toFixed(1)}
              </td>
            ))}
          </tr>
          <tr className="ps-cefr">
            {cefrScaleCells().map((c) => (
              <td key={c.level} colSpan={c.span}>
                {c.level}
              </td>
            ))}
          </tr>
        </tbody>
      </table>
    </div>
  );
}

export interface AnswerKeySheetProps {
  test: SheetSet;
  questions: StoredQuestion[];
  responses?: PrintResponses;
  results?: PrintResults;
  note?: string;
}

/** The answer key of a sheet's questions; a score box once results exist. */
export function AnswerKeySheet({ test, questions, responses, results, note }: AnswerKeySheetProps) {
  const rows = test.passages.flatMap((p) => p.groups.flatMap((g) => answerKeyRows(g, responses, results)));
  const questionIds = questions.map((q) => q.id);
  const withResults = results !== undefined;
  // A sheet of a module the learner never took has nothing scored; a 0 / 0 box would only mislead.
  const showScore = withResults && questionIds.some((id) => id in results);
  return (
    <section className="ps-key">
      <div className="ps-key-head">
        <span className="ps-key-label">ANSWER KEY</span>
        <h2>정답{withResults ? " 및 채점 결과" : ""}</h2>
      </div>
      {showScore && <ScoreBoxView questionIds={questionIds} results={results} />}
      <div className="ps-key-tables">
        {splitKeyRows(rows).map((part, i) => (
          <KeyTable key={i} rows={part} withResults={withResults} />
        ))}
      </div>
      {note && <p className="ps-note ps-sheet-note">{note}</p>}
      <p className="ps-note">{closingNote}</p>
    </section>
  );
}

export interface QuestionSheetProps {
  test: SheetSet;
  mode: PrintMode;
  responses?: PrintResponses;
  results?: PrintResults;
  heading?: string;
  minutes?: number;
  note?: string;
  today?: Date;
  /** The print run's title (`printJobTitle`), carried by the sheet to the print window. */
  jobTitle?: string;
}

/** One printed sheet: cover, passages with their questions and, with answers, the key. */
export function QuestionSheet({ test, mode, responses, results, heading, minutes, note, today = new Date(), jobTitle }: QuestionSheetProps) {
  const section = sheetSectionNames[test.kind];
  const questions = questionsOfPassages(test.passages);
  const kicker = `TOEFL iBT · ${section.toUpperCase()}` + (heading ? ` · ${heading}` : "");
  const metaLeft = `TOEFL iBT ${section} · ${questions.length}문항` + sheetTimeText(test.kind, questions.length, minutes);
  return (
    <div className="print-sheet" {...{ [printTitleAttribute]: jobTitle }}>
      <header className="ps-head tf-cover">
        <div className="ps-cover-band">
          <div className="ps-kicker">
            <KeptParts text={kicker} />
          </div>
          <h1 className="ps-title">{test.title}</h1>
        </div>
        <SheetMeta left={metaLeft} today={today} />
      </header>
      {test.passages.map((p, i) => (
        <PassageSection key={p.id} passage={p} position={i + 1} kind={test.kind} mode={mode} />
      ))}
      {mode === "answers" && (
        <AnswerKeySheet test={test} questions={questions} responses={responses} results={results} note={note} />
      )}
    </div>
  );
}

export interface TestPrintSheetsProps {
  test: StoredSet;
  mode: PrintMode;
  scope?: PrintScope;
  responses?: PrintResponses;
  results?: PrintResults;
  today?: Date;
}

/** The sheets of a set without the portal (one per module of the scope for an adaptive set). */
export function TestSheets({ test, mode, scope = "all", responses, results, today }: TestPrintSheetsProps) {
  const adaptive = isAdaptiveSet(test);
  const jobTitle = printJobTitle(test.title, testSheetsName(adaptive, mode, scope, results !== undefined));
  if (!adaptive) {
    return <QuestionSheet test={test} mode={mode} responses={responses} results={results} today={today} jobTitle={jobTitle} />;
  }
  const kind = test.kind as "reading" | "listening";
  return (
    <>
      {printScopes[scope].map((module) => {
        const passages = modulePassages(test, module).map((m) => m.passage);
        const note = module === "router" ? routeRuleText(questionsOfPassages(passages).length) : undefined;
        return (
          <QuestionSheet
            key={module}
            test={{ ...test, passages }}
            mode={mode}
            responses={responses}
            results={results}
            heading={moduleLabels[module]}
            minutes={moduleMinutes[kind][module]}
            note={note}
            today={today}
            jobTitle={jobTitle}
          />
        );
      })}
    </>
  );
}

/** The sheets of a set, rendered into the document body. */
/** The sheets in the page, hidden on screen; drawn again only when what they print changes, not on every answer. */
export const TestPrintSheets = memo(function TestPrintSheets(props: TestPrintSheetsProps) {
  const test = useMemo(() => withSanitizedHtml(props.test), [props.test]);
  return createPortal(<TestSheets {...props} test={test} />, document.body);
});

export interface TaskPrintSheetProps {
  test: SheetSet;
  /** The current task and its unsent answer. */
  draft: { index: number; text: string };
  today?: Date;
}

/** A Writing or Speaking task sheet without the portal. */
export function TaskSheet({ test, draft, today = new Date() }: TaskPrintSheetProps) {
  const section = test.kind === "speaking" ? "Speaking" : "Writing";
  const withSamples = test.passages.some((p) => p.sampleHtml);
  const metaLeft = `TOEFL iBT ${section} · 과제 ${test.passages.length}개` + (withSamples ? " · 모범 답안 포함" : "");
  return (
    <div className="print-sheet" {...{ [printTitleAttribute]: printJobTitle(test.title, taskSheetsName) }}>
      <header className="ps-head">
        <h1 className="ps-title">{test.title}</h1>
        <SheetMeta left={metaLeft} today={today} />
      </header>
      {test.passages.map((p, i) => {
        const answer = i === draft.index && draft.text.trim() !== "" ? draft.text : null;
        const fallback = `${section === "Writing" ? "Task" : "Part"} ${i + 1}`;
        return (
          <section key={p.id} className="ps-passage">
            <h2>{p.title || fallback}</h2>
            {p.bodyHtml !== "" && <Html className="ps-body" html={p.bodyHtml} />}
            {section === "Writing" && answer === null && (
              <div className="ps-lines">
                {Array.from({ length: ruledLineCount(p.title) }, (_, n) => (
                  <div key={n} className="ps-line" />
                ))}
              </div>
            )}
            {answer !== null && (
              <div className="ps-mine">
                <h3>내 답안</h3>
                {splitParagraphs(answer).map((para, n) => (
                  <p key={n}>{para}</p>
                ))}
              </div>
            )}
            {p.sampleHtml && (
              <div className="ps-sample">
                <h3>모범 답안</h3>
                <Html className="ps-body" html={p.sampleHtml} />
              </div>
            )}
          </section>
        );
      })}
    </div>
  );
}

/** The task sheet, rendered into the document body (the task player shows it only while printing). */
export function TaskPrintSheet(props: TaskPrintSheetProps) {
  const test = useMemo(() => withSanitizedHtml(props.test), [props.test]);
  return createPortal(<TaskSheet {...props} test={test} />, document.body);
}
