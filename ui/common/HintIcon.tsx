// A small information icon whose tooltip and accessible label carry a hint.
import "./hintIcon.css";

export function HintIcon({ text }: { text: string }) {
  return (
    <span className="hint" role="img" title={text} aria-label={text}>
      <svg className="icon" width="13" height="13" viewBox="0 0 24 24" fill="none" stroke="currentColor"
        strokeWidth={2} strokeLinecap="round" aria-hidden="true" focusable="false">
        <circle cx="12" cy="12" r="9.5" />
        <path d="M12 11v6" />
        <circle cx="12" cy="7.5" r="0.6" fill="currentColor" />
      </svg>
    </span>
  );
}
