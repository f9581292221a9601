// Complete the Words in the explanation prompt and the wrong-answer notes: the
// blanks written out from a small stored passage, through a real core.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { saveAttempt } from "../data/attempts";
import { listWrongAnswers } from "../data/notes";
import { loadSet, saveSet } from "../data/sets";
import { validSet } from "../data/testFixtures";
import { cwordSentence } from "../model/cwordText";
import { explanationPrompt, loadQuestionContext } from "./explanation";

let core: Headless;
beforeAll(() => {
  core = installHeadless();
});
afterAll(() => core.dispose());

const body = "Bees make [[1]] in summer. They [[2]] it for the cold months!\n\nA hive [[3]] warm.";
const blanks = [
  { number: 1, prompt: "h", answer: ["oney", "honey"] },
  { number: 2, prompt: "st", answer: ["ore", "store"] },
  { number: 3, prompt: "ke", answer: ["eps", "keeps"] },
];

async function storeCword(title: string) {
  const set = validSet({
    title,
    kind: "reading",
    passages: [{ title: "Hives", body, groups: [{ type: "cword", instructions: "Fill in the missing letters.", questions: blanks }] }],
  });
  const stored = await loadSet(await saveSet(set, "shared"));
  return { setId: stored.id, ids: stored.passages[0].groups[0].questions.map((q) => q.id) };
}

describe("Complete the Words explanations and notes", () => {
  it("sends the passage with the other blanks filled and the asked one as its stem and a gap", async () => {
    const { ids } = await storeCword("Bees");
    const prompt = explanationPrompt(await loadQuestionContext(ids[1]), "ay");
    expect(prompt.split("\n")).toEqual([
      "TOEFL iBT Reading · question type: Complete the Words",
      "Instructions: Fill in the missing letters.",
      "Question 2: They st___ it for the cold months!",
      "Correct answer: ore / store",
      "Learner's answer: ay",
      '<passage title="Hives">',
      "Bees make honey in summer. They st___ it for the cold months!",
      "",
      "A hive keeps warm.",
      "</passage>",
    ]);
    expect(prompt).not.toMatch(/\[\[\d+\]\]/);
    // The first blank of the passage and the one after a paragraph break.
    expect((await loadQuestionContext(ids[0])).prompt).toBe("Bees make h___ in summer.");
    expect((await loadQuestionContext(ids[2])).prompt).toBe("A hive ke___ warm.");
  });

  it("shows the sentence around a wrong blank in the notes", async () => {
    const { setId, ids } = await storeCword("Bees again");
    await saveAttempt(setId, 30, 0, null, [
      { questionId: ids[0], userAnswer: "oney", isCorrect: true },
      { questionId: ids[2], userAnswer: "pt", isCorrect: false },
    ]);
    const notes = await listWrongAnswers(true);
    const note = notes.find((n) => n.questionId === ids[2]);
    expect(note?.prompt).toBe("A hive ke___ warm.");
    expect(notes.some((n) => n.questionId === ids[0])).toBe(false);
  });
});

describe("cwordSentence", () => {
  const three = [
    { number: 1, stem: "wa", missing: "ter" },
    { number: 2, stem: "ro", missing: "cks" },
  ];
  it.each([
    ["ends at a closing quote", 'He said "go [[1]]." Then [[2]] fell.', 1, 'He said "go wa___."'],
    ["runs to the end without a stop", "First one. Then [[1]] and [[2]]", 2, "Then water and ro___"],
    ["keeps a decimal point inside", "It cost 2.5 [[1]] in all. Done.", 1, "It cost 2.5 wa___ in all."],
    ["stops at a line break", "A title\n[[2]] roll down", 2, "ro___ roll down"],
  ])("%s", (_name, text, asked, sentence) => {
    expect(cwordSentence(text, three, asked)).toBe(sentence);
  });

  it("is null when the passage has no marker for the blank", () => {
    expect(cwordSentence("No blanks here.", three, 1)).toBeNull();
  });
});
