// Small stored sets for the data-layer tests (made at test time through the real core).
import type { PracticeSet, SetSection } from "../model/set";
import { validatePracticeSet } from "../model/validate";
import { saveSet, loadSet, type StoredSet } from "./sets";

const options = ["A", "B", "C", "D"].map((key) => ({ key, text: `option ${key}` }));

/** A validated set; throws with the validator's errors when the input is invalid. */
export function validSet(input: unknown): PracticeSet {
  const { test, errors } = validatePracticeSet(input);
  if (!test) throw new Error(errors.join("; "));
  return test;
}

/** Stores a one-passage set of the kind (questions for Reading and Listening, a task otherwise) and loads it. */
export async function storeSet(title: string, kind: SetSection = "reading", questions = 2): Promise<StoredSet> {
  const tasks = kind === "writing" || kind === "speaking";
  const set = validSet({
    title,
    kind,
    passages: [
      tasks
        ? { body: `${title} task` }
        : {
            body: `${title} text`,
            groups: [{ questions: Array.from({ length: questions }, (_, i) => ({ number: i + 1, options, answer: "A" })) }],
          },
    ],
  });
  return loadSet(await saveSet(set, "shared"));
}
