import { describe, expect, it } from "vitest";
import {
  explanationEmpty,
  explanationPrompt,
  explanationSystemPrompt,
  explanationUnreadable,
  parseExplanation,
  type QuestionContext,
} from "./explanation";

const pair = (q: string, p: string) => ({ question: q, passage: p });

describe("parseExplanation", () => {
  it.each([
    [
      "prose before and after the object",
      `Here you go:\n${JSON.stringify({ evidence: " It rose. ", paraphrases: [pair("went up", "rose")], explanation: " 설명 ", whyNot: "아님", tip: "팁" })}\nDone.`,
      { evidence: "It rose.", paraphrases: [pair("went up", "rose")], explanation: "설명", whyNot: "아님", tip: "팁" },
    ],
    [
      "six pairs, one with an empty side and a null among them",
      JSON.stringify({
        explanation: "e",
        paraphrases: [pair("a", "1"), pair("b", " "), null, "x", pair("c", "3"), pair("d", "4"), pair("e", "5"), pair("f", "6")],
      }),
      { evidence: "", paraphrases: [pair("a", "1"), pair("c", "3"), pair("d", "4"), pair("e", "5")], explanation: "e", whyNot: "", tip: "" },
    ],
    ["paraphrases that are not a list, fields that are not texts", JSON.stringify({ explanation: "e", paraphrases: {}, tip: 3 }), { evidence: "", paraphrases: [], explanation: "e", whyNot: "", tip: "" }],
  ])("reads %s", (_name, reply, expected) => {
    expect(parseExplanation(reply)).toEqual(expected);
  });

  it.each([
    ["no object", "Sorry, I can't.", explanationUnreadable],
    ["a cut that is not JSON", "{ evidence: nope }", explanationUnreadable],
    ["an empty explanation", JSON.stringify({ evidence: "x", explanation: " " }), explanationEmpty],
  ])("fails on %s", (_name, reply, message) => {
    expect(() => parseExplanation(reply)).toThrow(message);
  });
});

describe("explanation prompts", () => {
  it("gives the system prompt line by line", () => {
    const lines = explanationSystemPrompt.split("\n");
    expect(lines).toHaveLength(10);
    expect(lines[0]).toBe("You are an experienced TOEFL iBT teacher explaining a wrong answer to a Korean learner.");
    expect(lines[3]).toBe('{"evidence": string, "paraphrases": [{"question": string, "passage": string}], "explanation": string, "whyNot": string, "tip": string}');
    expect(lines[4]).toBe('- evidence: the sentence(s) from the passage that decide the answer, quoted exactly in English. Use "" if no passage text is given.');
    expect(lines[9]).toBe("Never invent passage text. Trust the given answer key.");
  });

  const mcq: QuestionContext = {
    kind: "reading",
    passageTitle: "Coral Reefs",
    passageText: "Reefs grow slowly.\nThey need light.",
    type: "mcq",
    instructions: null,
    options: [
      { key: "A", text: "Quickly" },
      { key: "B", text: "Slowly" },
    ],
    number: 3,
    prompt: "How do reefs grow?",
    answer: ["B"],
  };

  it("builds a multiple-choice prompt with options and the passage", () => {
    expect(explanationPrompt(mcq, "  A ")).toBe(
      [
        "TOEFL iBT Reading · question type: multiple choice",
        "Options:",
        "A. Quickly",
        "B. Slowly",
        "Question 3: How do reefs grow?",
        "Correct answer: B",
        "Learner's answer: A",
        '<passage title="Coral Reefs">',
        "Reefs grow slowly.",
        "They need light.",
        "</passage>",
      ].join("\n"),
    );
  });

  it("sends Complete the Words without prompt or options, and a Listening question without its script", () => {
    const cword: QuestionContext = { ...mcq, type: "cword", instructions: "Fill in the missing letters.", options: [], prompt: null, answer: ["grow", "grows"], passageTitle: null };
    expect(explanationPrompt(cword, "")).toBe(
      [
        "TOEFL iBT Reading · question type: Complete the Words",
        "Instructions: Fill in the missing letters.",
        "Question 3: (see instructions)",
        "Correct answer: grow / grows",
        "Learner's answer: (blank)",
        "<passage>",
        "Reefs grow slowly.",
        "They need light.",
        "</passage>",
      ].join("\n"),
    );
    const listening = { ...mcq, kind: "listening", passageText: "" };
    expect(explanationPrompt(listening, "A").split("\n").slice(-2)).toEqual(["Learner's answer: A", "(No passage or transcript text is available.)"]);
  });
});
