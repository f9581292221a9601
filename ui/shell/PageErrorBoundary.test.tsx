import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { renderFailureText, PageErrorBoundary, PageErrorPanel } from "./PageErrorBoundary";

describe("renderFailureText", () => {
  it.each<[string, unknown, string]>([
    ["an error's message", new Error("no such set"), "no such set"],
    ["an error's name when the message is empty", new TypeError(""), "TypeError"],
    ["a thrown text", "boom", "boom"],
    ["a thrown number", 42, "42"],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["an object without a prototype", Object.create(null), "[object Object]"],
  ])("%s", (_name, error, expected) => {
    expect(renderFailureText(error)).toBe(expected);
  });
});

describe("PageErrorBoundary", () => {
  const props = { resetKey: "review::", onHome: () => {} };

  it("keeps a failure, even a thrown null", () => {
    expect(PageErrorBoundary.getDerivedStateFromError(null)).toEqual({ failure: { error: null } });
  });

  it("keeps the failure while the screen stays, and clears it when the screen changes", () => {
    const failed = { failure: { error: new Error("x") }, resetKey: "review::" };
    expect(PageErrorBoundary.getDerivedStateFromProps(props, failed)).toBeNull();
    expect(PageErrorBoundary.getDerivedStateFromProps({ ...props, resetKey: "reading::" }, failed)).toEqual({
      failure: null,
      resetKey: "reading::",
    });
  });

  it("shows its screen while nothing failed", () => {
    const html = renderToStaticMarkup(
      <PageErrorBoundary {...props}>
        <p>the screen</p>
      </PageErrorBoundary>,
    );
    expect(html).toBe("<p>the screen</p>");
  });

  it("shows the error panel as an alert with the error text and both buttons", () => {
    const html = renderToStaticMarkup(
      <PageErrorPanel error={new Error("<b>bad</b>")} onRetry={() => {}} onHome={() => {}} />,
    );
    expect(html).toContain('role="alert"');
    expect(html).toContain("<h1>이 화면을 보여 주지 못했습니다</h1>");
    expect(html).toContain("저장된 세트와 학습 기록은 그대로입니다. 다시 시도하거나 왼쪽에서 다른 화면을 고르세요.");
    expect(html).toContain('<pre class="error-text">&lt;b&gt;bad&lt;/b&gt;</pre>');
    expect(html).toMatch(/<button[^>]*class="btn primary"[^>]*>다시 시도<\/button>/);
    expect(html).toMatch(/<button[^>]*class="btn"[^>]*>홈으로<\/button>/);
  });
});
