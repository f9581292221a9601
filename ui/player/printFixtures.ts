// Small stored sets for the player's tests.
import type { StoredGroup, StoredPassage, StoredQuestion, StoredSet } from "../data/sets";
import type { GroupType, SetModule, SetSection } from "../model/set";

let nextId = 1;

export function question(number: number, answer: string[], more: Partial<StoredQuestion> = {}): StoredQuestion {
  return { id: nextId++, number, prompt: `Question ${number}?`, options: [], answer, frame: null, ...more };
}

export function mcq(number: number, key = "A"): StoredQuestion {
  return question(number, [key], {
    options: ["A", "B", "C", "D"].map((k) => ({ key: k, text: `Option ${k} of ${number}` })),
  });
}

export function group(type: GroupType, questions: StoredQuestion[], instructions: string | null = null): StoredGroup {
  return { id: nextId++, passageId: 0, type, instructions, questions };
}

export function passage(groups: StoredGroup[], more: Partial<StoredPassage> = {}): StoredPassage {
  return {
    id: nextId++,
    ord: 0,
    title: null,
    bodyHtml: "<p>Body text.</p>",
    audio: null,
    sampleHtml: null,
    module: null,
    groups,
    ...more,
  };
}

export function storedSet(kind: SetSection, passages: StoredPassage[], title = "Sample Set"): StoredSet {
  return { id: nextId++, title, kind, passages, origin: "mine", ai: false, reported: [] };
}

/** A set of n multiple-choice questions numbered from `first`. */
export function mcqPassage(first: number, n: number, module: SetModule | null = null, title: string | null = null): StoredPassage {
  return passage([group("mcq", Array.from({ length: n }, (_, i) => mcq(first + i)))], { module, title });
}

/** An adaptive Reading set: router 10, lower 6, upper 6 questions. */
export function adaptiveReading(): StoredSet {
  return storedSet("reading", [mcqPassage(1, 10, "router", "Router"), mcqPassage(11, 6, "lower", "Lower"), mcqPassage(17, 6, "upper", "Upper")]);
}
