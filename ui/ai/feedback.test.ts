import { describe, expect, it } from "vitest";
import {
  feedbackFormatText,
  feedbackJsonText,
  feedbackNoScoreText,
  feedbackPrompt,
  feedbackTaskKind,
  parseFeedback,
  raterSystemPrompt,
  scaleInstruction,
  scoringGuides,
} from "./feedback";

describe("feedbackTaskKind", () => {
  it.each([
    ["writing", "LISTEN AND REPEAT 3", "repeat"],
    ["speaking", "Listen and repeat", "repeat"],
    ["speaking", "Interview 2", "interview"],
    ["speaking", "Write an Email", "interview"],
    ["writing", "Write an EMAIL to your professor", "email"],
    ["writing", "Academic Discussion", "discussion"],
    ["writing", undefined, "discussion"],
  ] as const)("%s · %s → %s", (section, title, kind) => {
    expect(feedbackTaskKind(section, title)).toBe(kind);
  });
});

describe("feedbackPrompt", () => {
  it("builds the whole prompt of a 120-word discussion answer", () => {
    const prompt = feedbackPrompt("writing", "Academic Discussion", "  Should cities ban cars?\n", "\n I think so. \n", 120);
    expect(prompt).toBe(
      [
        "TOEFL iBT Writing · Academic Discussion.",
        "Criteria: Relevance and contribution; Elaboration; Language use.",
        "The answer has 120 words.",
        scoringGuides.discussion,
        scaleInstruction,
        "",
        "<task>",
        "Should cities ban cars?",
        "</task>",
        "",
        "<answer>",
        "I think so.",
        "</answer>",
      ].join("\n"),
    );
  });

  it("carries the transcript note, not a word count, for speaking notes without a title", () => {
    const lines = feedbackPrompt("speaking", undefined, "Tell me about your town.", "notes", 1).split("\n");
    expect(lines[0]).toBe("TOEFL iBT Speaking.");
    expect(lines[1]).toBe("Criteria: Elaboration; Pace and pauses; Intelligibility, rhythm and intonation; Grammar and vocabulary.");
    expect(lines[2]).toMatch(/^This is a written transcript or notes of a spoken answer\. .*Base overall on the rest\.$/);
    expect(lines[3]).toBe(scoringGuides.interview);
  });
});

describe("raterSystemPrompt", () => {
  it("is the seven fixed lines byte for byte", () => {
    const expected =
      "You are an experienced TOEFL iBT rater giving feedback to a Korean learner on the test format introduced in January 2026.\n" +
      "Score strictly against ETS's public scoring guides for each task.\n" +
      "Write every explanation in Korean (polite \uD569\uB2C8\uB2E4\uCCB4). Quote the learner's English exactly when you point at it, and write suggested rewrites in English.\n" +
      "Reply with a single JSON object and nothing else, in this shape:\n" +
      '{"overall": number, "summary": string, "criteria": [{"name": string, "band": number|null, "comment": string}],\n' +
      ' "strengths": [string], "improvements": [string], "corrections": [{"original": string, "suggestion": string, "note": string}]}\n' +
      '"overall" is the 1\u20136 band; each criterion "band" is its 0\u20135 rubric score. List the criteria in the order given. Give 2-4 strengths, 3-5 improvements, and up to 8 corrections of real errors or clearly weaker phrasing.';
    expect(raterSystemPrompt).toBe(expected);
  });
});

describe("parseFeedback", () => {
  const criterion = { name: "Elaboration", band: 3, comment: "ok" };
  const reply = (body: object) => JSON.stringify({ criteria: [criterion], ...body });

  it.each([
    ["4.3 rounds to 4.5", 4.3, 4.5],
    ["4.2 rounds to 4", 4.2, 4],
    ["2.25 rounds up to 2.5", 2.25, 2.5],
    ["9 is kept", 9, 9],
    ["9.5 is out of range", 9.5, null],
    ["a negative is dropped", -0.5, null],
    ['"5" as text is dropped', "5", null],
  ] as const)("overall: %s", (_name, overall, expected) => {
    const parsed = parseFeedback(reply({ overall }));
    expect(parsed).toMatchObject({ ok: true, feedback: { overall: expected } });
  });

  it("reads the object between a preamble and a code fence, trimming and filtering every list", () => {
    const body = {
      overall: 4,
      summary: "  좋습니다 ",
      criteria: [{ name: " Language use ", band: 3.2, comment: 7 }, { band: 4 }, "x"],
      strengths: [" clear ", "", 3, "  "],
      improvements: "not a list",
      corrections: [
        { note: "only a note" },
        { suggestion: "goes" },
        { original: " teh ", suggestion: "the", note: " typo " },
      ],
    };
    const parsed = parseFeedback("Here is my rating:\n```json\n" + JSON.stringify(body) + "\n```\nThanks {not json}");
    // The last "}" is the one after "not json", so the span is not valid JSON.
    expect(parsed).toEqual({ ok: false, error: feedbackJsonText });
    const clean = parseFeedback("Here is my rating:\n```json\n" + JSON.stringify(body) + "\n```\nThanks.");
    expect(clean).toEqual({
      ok: true,
      feedback: {
        overall: 4,
        summary: "좋습니다",
        criteria: [{ name: "Language use", band: 3, comment: "" }],
        strengths: ["clear"],
        improvements: [],
        corrections: [
          { original: "", suggestion: "goes", note: "" },
          { original: "teh", suggestion: "the", note: "typo" },
        ],
      },
    });
  });

  it("accepts named criteria whose bands are all null, overall null", () => {
    const parsed = parseFeedback(JSON.stringify({ overall: null, criteria: [{ name: "Pace and pauses", band: null }] }));
    expect(parsed).toMatchObject({ ok: true, feedback: { overall: null, criteria: [{ name: "Pace and pauses", band: null }] } });
  });

  it.each([
    ["a nameless criterion and a null overall", JSON.stringify({ overall: null, criteria: [{ band: 4 }] }), feedbackNoScoreText],
    ["an opening brace only", 'Result: {"overall": 4', feedbackFormatText],
    ["no braces at all", "I cannot rate this.", feedbackFormatText],
    ["a closing brace before the opening one", "} and {", feedbackFormatText],
    ["unquoted keys", "{overall: 4, criteria: []}", feedbackJsonText],
  ])("fails on %s", (_name, text, error) => {
    expect(parseFeedback(text)).toEqual({ ok: false, error });
  });
});
