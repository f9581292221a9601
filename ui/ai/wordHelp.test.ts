import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { askWordHelp, parseWordHelp, wordHelpPrompt, wordHelpSystemPrompt, wordHelpUnreadable, wordHelpWithoutMeaning } from "./wordHelp";
import { defaultAiSettings } from "./settings";
import { StandinTools } from "./standins";

const good = { meaning: " 쇠퇴하다 ", explanation: "줄어든다는 뜻입니다.", synonyms: ["wane"], collocations: ["sharp decline"], example: "Sales declined. (판매가 줄었다.)" };

describe("parseWordHelp", () => {
  it.each([
    ["prose around the object", `Sure! Here it is:\n${JSON.stringify(good)}\nHope this helps.`, { ...good, meaning: "쇠퇴하다" }],
    [
      "six synonyms, blank and non-text entries",
      JSON.stringify({ meaning: "m", synonyms: ["a", " ", 3, "b", "c", "d", "e", "f"], collocations: "x" }),
      { meaning: "m", explanation: "", synonyms: ["a", "b", "c", "d", "e"], collocations: [], example: "" },
    ],
  ])("reads %s", (_name, reply, expected) => {
    expect(parseWordHelp(reply)).toEqual(expected);
  });

  it.each([
    ["no object at all", "I cannot help with that.", wordHelpUnreadable],
    ["a closing brace before the opening one", "} oops {", wordHelpUnreadable],
    ["a cut that is not JSON", "{meaning: 'x'}", wordHelpUnreadable],
    ["an object without a meaning", JSON.stringify({ ...good, meaning: "  " }), wordHelpWithoutMeaning],
  ])("fails on %s", (_name, reply, message) => {
    expect(() => parseWordHelp(reply)).toThrow(message);
  });
});

describe("word-help prompts", () => {
  it("asks for one JSON object in eight lines", () => {
    expect(wordHelpSystemPrompt).toBe(
      [
        "You help a Korean learner preparing for TOEFL iBT understand one English word in context.",
        "Reply with a single JSON object and nothing else:",
        '{"meaning": string, "explanation": string, "synonyms": [string], "collocations": [string], "example": string}',
        "- meaning: the Korean meaning that fits this sentence, short (a dictionary-style gloss).",
        "- explanation: one or two Korean sentences on the nuance or usage here (polite 합니다체).",
        "- synonyms: 2-5 English words or phrases TOEFL iBT questions might use to paraphrase it in this sense.",
        "- collocations: 2-4 common English collocations with it.",
        "- example: one natural English example sentence in the same sense, followed by its Korean translation in parentheses.",
      ].join("\n"),
    );
  });

  it("names the sentence, or asks for the common academic sense without one", () => {
    expect(wordHelpPrompt("decline", "Sales declined.")).toBe("Word: decline\nSentence: Sales declined.");
    expect(wordHelpPrompt("decline", null)).toBe("Word: decline\n(No sentence available; use the most common academic sense.)");
  });
});

describe("askWordHelp through the core and a stand-in tool", () => {
  let tools: StandinTools;
  let core: Headless;
  beforeAll(() => {
    tools = new StandinTools();
    core = installHeadless({ env: tools.env });
  });
  afterAll(async () => {
    await core.dispose();
    tools.dispose();
  });

  const reply = (text: string) => tools.set("claude", "out", JSON.stringify({ result: text, modelUsage: { "claude-opus-5": {} } }));

  it("sends both prompts and reads the reply", async () => {
    reply(`Here: ${JSON.stringify(good)}`);
    expect(await askWordHelp(defaultAiSettings(), "decline", "Sales declined.")).toMatchObject({ meaning: "쇠퇴하다", synonyms: ["wane"] });
    expect(tools.callsSending("claude", "Word: decline\nSentence: Sales declined.")).toHaveLength(1);
  });

  it("fails with the reader's text on a reply without JSON, and passes the core's failures on", async () => {
    reply("No JSON here.");
    await expect(askWordHelp(defaultAiSettings(), "decline", null)).rejects.toThrow(wordHelpUnreadable);
    await expect(askWordHelp({ ...defaultAiSettings(), provider: "codex-cli", effort: { ...defaultAiSettings().effort, "codex-cli": "turbo" } }, "x", null)).rejects.toThrow(
      "알 수 없는 추론 강도: turbo",
    );
  });
});
