import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { FeedbackView, feedbackProviderLabel } from "./FeedbackView";

describe("FeedbackView", () => {
  it("shows the AI's texts as text, null bands as not rated, and the provider's label", () => {
    const html = renderToStaticMarkup(
      <FeedbackView
        data={{
          provider: "anthropic",
          model: "m-1",
          createdAt: "not a time",
          feedback: {
            overall: 4.5,
            summary: "<img src=x onerror=alert(1)>좋습니다",
            criteria: [{ name: "Pace and pauses", band: null, comment: "<b>말</b>" }, { name: "Elaboration", band: 4, comment: "" }],
            strengths: ["clear"],
            improvements: [],
            corrections: [{ original: "teh", suggestion: "the", note: "" }],
          },
        }}
      />,
    );
    expect(html).not.toContain("<img");
    expect(html).toContain("&lt;img src=x onerror=alert(1)&gt;좋습니다");
    expect(html).toContain("&lt;b&gt;말&lt;/b&gt;");
    expect(html).toContain(">4.5<");
    expect(html).toContain("평가 불가");
    expect(html).toContain(">4.0<");
    expect(html).toContain("잘한 점");
    expect(html).not.toContain("개선할 점");
    expect(html).toContain("<s>teh</s> → <b>the</b>");
    expect(html).toContain("Anthropic (Claude) · m-1 · not a time · AI 예상 점수는 실제 채점과 다를 수 있습니다.");
  });

  it("reads stored feedback that does not fit the record without failing", () => {
    const html = renderToStaticMarkup(<FeedbackView data={{ provider: "x", model: "m", createdAt: "", feedback: "broken" }} />);
    expect(html).toContain(">—<");
    expect(html).not.toContain("<table");
  });

  it.each([
    ["claude-cli", "Claude Code"],
    ["gemini", "Google Gemini"],
    ["openai", "OpenAI"],
    ["compatible", "OpenAI 호환"],
    ["somebody", "somebody"],
  ])("labels %s as %s", (provider, label) => {
    expect(feedbackProviderLabel(provider)).toBe(label);
  });
});
