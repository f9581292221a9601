import { describe, expect, it } from "vitest";
import type { PracticeDraft } from "./drafts";
import { restoreTaskDraft, restoreTestDraft } from "./draftFit";
import type { StoredPassage, StoredSet } from "./sets";

function passage(id: number, bodyHtml: string, questionIds: number[], module: StoredPassage["module"] = null): StoredPassage {
  return {
    id,
    ord: id,
    title: null,
    bodyHtml,
    audio: null,
    sampleHtml: null,
    module,
    groups: [
      {
        id: id * 10,
        passageId: id,
        type: "mcq",
        instructions: null,
        questions: questionIds.map((q) => ({ id: q, number: q, prompt: null, options: [], answer: ["A"], frame: null })),
      },
    ],
  };
}

function set(passages: StoredPassage[], kind: StoredSet["kind"] = "reading"): StoredSet {
  return { id: 1, title: "Set", kind, passages, origin: "shared", ai: false, reported: [] };
}

describe("restoreTestDraft", () => {
  const current = set([passage(1, "<p>Rivers carve valleys.</p>", [11, 12], "router"), passage(2, "<p>Second text</p>", [21], "lower")]);

  it("keeps what still fits the set and drops the rest", () => {
    const draft: PracticeDraft = {
      answers: { "0": "stage text", "11": "B", "12": "", "99": "gone", "21": 5 as unknown as string },
      flagged: [99, 21, 11],
      marked: {
        "1": '<p>Rivers <mark data-h="1">carve</mark>  valleys.</p>',
        "2": "<p>Second text, edited since</p>",
        "3": "<p>no such passage</p>",
      },
      passageIdx: 7,
      elapsedSec: 95.8,
      stage: { path: "upper", routerSec: 300 },
      updatedAt: "2026-03-20 10:00:00",
    };
    expect(restoreTestDraft(current, draft)).toEqual({
      answers: { "11": "B", "12": "" },
      flagged: [21, 11],
      marked: { "1": '<p>Rivers <mark data-h="1">carve</mark>  valleys.</p>' },
      passageIdx: 1,
      elapsedSec: 95,
    });
  });

  it("keeps a stage whose module the set has, and repairs odd numbers", () => {
    const draft = {
      answers: {},
      flagged: "not a list",
      marked: null,
      passageIdx: -3,
      elapsedSec: -10,
      stage: { path: "lower", routerSec: 120 },
    } as unknown as PracticeDraft;
    expect(restoreTestDraft(current, draft)).toEqual({
      answers: {},
      flagged: [],
      marked: {},
      passageIdx: 0,
      elapsedSec: 0,
      stage: { path: "lower", routerSec: 120 },
    });
    expect(restoreTestDraft(set([]), { ...draft, passageIdx: 4, elapsedSec: NaN }).passageIdx).toBe(0);
  });
});

describe("restoreTaskDraft", () => {
  it("keeps texts of the passages the set still has", () => {
    const tasks = set([passage(5, "<p>Task</p>", []), passage(6, "<p>Task 2</p>", [])], "writing");
    expect(restoreTaskDraft(tasks, { answers: { "5": "my essay", "6": "", "7": "old task", "0": "x" } })).toEqual({
      "5": "my essay",
      "6": "",
    });
  });
});
