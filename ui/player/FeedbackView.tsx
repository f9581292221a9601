// One entry's AI feedback: bands, criteria, strengths, improvements and
// corrections. Everything the AI wrote is shown as text, never as markup.
import { feedbackFrom } from "../ai/feedback";
import { cliProviders } from "../ai/settings";
import type { EntryFeedback } from "../data/entries";
import { formatDbTime, providerLabels } from "./taskHelpers";

export function feedbackProviderLabel(provider: string): string {
  return cliProviders.find((p) => p.id === provider)?.label ?? providerLabels[provider] ?? provider;
}

const estimateNote = "AI 예상 점수는 실제 채점과 다를 수 있습니다.";

const band = (value: number | null, none: string) => (value === null ? none : value.toFixed(1));

function TextList({ title, items }: { title: string; items: string[] }) {
  if (items.length === 0) return null;
  return (
    <div className="fb-list">
      <h4>{title}</h4>
      <ul>
        {items.map((item, i) => (
          <li key={i}>{item}</li>
        ))}
      </ul>
    </div>
  );
}

export function FeedbackView({ data }: { data: EntryFeedback }) {
  const feedback = feedbackFrom(data.feedback);
  return (
    <div className="feedback-view">
      <div className="fb-head">
        <span className="fb-band">{band(feedback.overall, "—")}</span>
        <span className="fb-band-label">AI 예상 Band</span>
        {feedback.summary !== "" && <p className="fb-summary">{feedback.summary}</p>}
      </div>
      {feedback.criteria.length > 0 && (
        <table className="fb-criteria">
          <tbody>
            {feedback.criteria.map((c, i) => (
              <tr key={i}>
                <th scope="row">{c.name}</th>
                <td className="fb-criterion-band">{band(c.band, "평가 불가")}</td>
                <td>{c.comment}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <TextList title="잘한 점" items={feedback.strengths} />
      <TextList title="개선할 점" items={feedback.improvements} />
      {feedback.corrections.length > 0 && (
        <div className="fb-list">
          <h4>표현 교정</h4>
          <ul className="fb-corrections">
            {feedback.corrections.map((c, i) => (
              <li key={i}>
                <s>{c.original}</s> → <b>{c.suggestion}</b>
                {c.note !== "" && <div className="fb-note">{c.note}</div>}
              </li>
            ))}
          </ul>
        </div>
      )}
      <p className="fb-footer muted">
        {`${feedbackProviderLabel(data.provider)} · ${data.model} · ${formatDbTime(data.createdAt)} · ${estimateNote}`}
      </p>
    </div>
  );
}
