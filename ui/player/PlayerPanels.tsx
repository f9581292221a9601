// The player's screens around the test itself: the resume prompt, the draft
// check failure, the confirmation and the result banner.
import { formatRelativeTime } from "../data/format";
import { formatBand } from "./bands";
import { BackIcon, RetryIcon } from "../common/controlIcons";
import type { TestResult } from "./playerModel";
import { routeLabels } from "./routing";
import { formatTimer } from "./timer";

export function Confirmation(props: {
  inStageOne: boolean;
  overTime: boolean;
  unanswered: number;
  onBack: () => void;
  onRoute: () => void;
  onSubmit: () => void;
}) {
  const { inStageOne, overTime, unanswered } = props;
  let sentence: string;
  if (inStageOne) {
    sentence =
      "1단계를 마치면 채점해 2단계로 넘어가고, 1단계로는 돌아올 수 없습니다." +
      (unanswered > 0 ? ` 아직 답하지 않은 문항이 ${unanswered}개 있습니다.` : "");
  } else if (overTime) {
    sentence = "제한 시간이 끝난 풀이입니다. 답을 확인한 뒤 제출해 주십시오.";
  } else {
    sentence = `아직 답하지 않은 문항이 ${unanswered}개 있습니다. 실제 시험에서는 빈칸도 오답 감점이 없으니 무엇이든 적어 두는 편이 유리합니다.`;
  }
  return (
    <div className="confirm" role="alertdialog">
      <p>{sentence}</p>
      <div className="confirm-actions">
        <button type="button" className="btn" onClick={props.onBack}>
          돌아가기
        </button>
        {inStageOne ? (
          <button type="button" className="btn primary" onClick={props.onRoute}>
            2단계로 넘어가기
          </button>
        ) : (
          <button type="button" className="btn primary" onClick={props.onSubmit}>
            그대로 제출
          </button>
        )}
      </div>
    </div>
  );
}

export function ResultBanner({ result, adaptive, error }: { result: TestResult; adaptive: boolean; error: string | null }) {
  return (
    <div className="result-banner">
      <div className="result-item">
        <b className="result-score">
          {result.score.correct}/{result.score.total}
        </b>
        <span>정답</span>
      </div>
      <div className="result-item">
        <b className="result-band">{formatBand(result.band)}</b>
        <span>
          Band · 정답률 {result.band.scaled}%{adaptive ? " · 경로별 추정" : ""}
        </span>
      </div>
      {adaptive && result.path && (
        <div className="result-item">
          <b>{routeLabels[result.path]}</b>
          <span>1단계 결과로 간 경로 (갈림 기준은 근사치)</span>
        </div>
      )}
      <div className="result-item">
        <b>{formatTimer(result.elapsed)}</b>
        <span>소요 시간</span>
      </div>
      {error && <p className="error result-error">{error}</p>}
    </div>
  );
}

export function DraftCheckFailed({ title, message, onRetry }: { title: string; message: string; onRetry: () => void }) {
  return (
    <section className="content player-message">
      <h1>{title}</h1>
      <p className="error">임시저장을 확인하지 못했습니다: {message} · 임시저장은 그대로 두었습니다.</p>
      <button type="button" className="btn" onClick={onRetry}>
        <RetryIcon /> 다시 불러오기
      </button>
    </section>
  );
}

export function ResumePrompt(props: {
  title: string;
  answered: number;
  total: number;
  overTime: boolean;
  /** Database time of the draft's last save. */
  savedAt: string;
  onResume: () => void;
  onRestart: () => void;
  onExit: () => void;
}) {
  return (
    <section className="content resume-prompt">
      <button type="button" className="btn back" onClick={props.onExit}>
        <BackIcon /> 목록
      </button>
      <h1>{props.title}</h1>
      <p>제출하지 않고 나간 풀이가 있습니다.</p>
      <div className="resume-choices">
        <button type="button" className="resume-choice primary" onClick={props.onResume}>
          <b>이어 풀기</b>
          <span>
            {props.answered}/{props.total}문항 답함 · {props.overTime ? "제한 시간 끝남 · " : ""}
            {formatRelativeTime(props.savedAt)} 저장
          </span>
        </button>
        <button type="button" className="resume-choice" onClick={props.onRestart}>
          <b>처음부터</b>
          <span>임시저장을 지우고 새로 풉니다</span>
        </button>
      </div>
    </section>
  );
}
