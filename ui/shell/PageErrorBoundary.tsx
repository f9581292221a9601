// Keeps a screen that fails to render from taking the frame down with it.
import { Component, type ReactNode } from "react";

/** The error's message, its name when the message is empty, or the thrown value as text. */
export function renderFailureText(error: unknown): string {
  if (error instanceof Error) return error.message !== "" ? error.message : error.name;
  try {
    return String(error);
  } catch {
    // Values without a text form (an object with no prototype) still need a line.
    return Object.prototype.toString.call(error);
  }
}

export function PageErrorPanel({ error, onRetry, onHome }: { error: unknown; onRetry: () => void; onHome: () => void }) {
  return (
    <section className="content page-error" role="alert">
      <h1>이 화면을 보여 주지 못했습니다</h1>
      <p>저장된 세트와 학습 기록은 그대로입니다. 다시 시도하거나 왼쪽에서 다른 화면을 고르세요.</p>
      <pre className="error-text">{renderFailureText(error)}</pre>
      <div className="actions">
        <button type="button" className="btn primary" onClick={onRetry}>
          다시 시도
        </button>
        <button type="button" className="btn" onClick={onHome}>
          홈으로
        </button>
      </div>
    </section>
  );
}

interface Props {
  resetKey: string;
  onHome: () => void;
  children?: ReactNode;
}

interface State {
  /** Boxed so that a thrown null or undefined still counts as a failure. */
  failure: { error: unknown } | null;
  resetKey: string;
}

export class PageErrorBoundary extends Component<Props, State> {
  state: State = { failure: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { failure: { error } };
  }

  // A new page, set or exam starts without the previous screen's failure.
  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.resetKey === state.resetKey ? null : { failure: null, resetKey: props.resetKey };
  }

  private retry = () => this.setState({ failure: null });

  private goHome = () => {
    this.setState({ failure: null });
    this.props.onHome();
  };

  render() {
    const { failure } = this.state;
    if (failure === null) return this.props.children;
    return <PageErrorPanel error={failure.error} onRetry={this.retry} onHome={this.goHome} />;
  }
}
