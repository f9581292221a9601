import { describe, expect, it } from "vitest";
import type { ModuleDraft } from "../writer/drafts";
import { listeningRouterDraft } from "../writer/fixtures/listeningDrafts";
import { readingLowerDraft, readingRouterDraft } from "../writer/fixtures/readingDrafts";
import { speakingDraft, writingDraft } from "../writer/fixtures/taskDrafts";
import { fieldLabel, labelInputs, seenPassages, type FieldPath } from "./editorLabels";

function labels(drafts: ModuleDraft[], paths: FieldPath[]): string[] {
  const seen = seenPassages(drafts);
  return paths.map((path) => fieldLabel(drafts, seen, path));
}

describe("set editor labels", () => {
  it("name reading and listening fields by the stored passage title, the set's question number and the option letter", () => {
    const reading: ModuleDraft[] = [
      { section: "reading", module: "router", reading: readingRouterDraft },
      { section: "reading", module: "lower", reading: readingLowerDraft },
    ];
    // The router's paragraph holds blanks 1-10, its daily texts questions 11-15, its passage 16-20; the lower module goes on at 21.
    expect(
      labels(reading, [
        [0, "reading", "completeWords", 0, "paragraph"],
        [0, "reading", "daily", 0, "title"],
        [0, "reading", "daily", 0, "questions", 1, "options", 2],
        [0, "reading", "academic", 0, "questions", 0, "answer"],
        [1, "reading", "completeWords", 0, "title"],
      ]),
    ).toEqual([
      "How Bees Share Directions · 문단",
      "Campus shuttle change (Notice) · 제목",
      "Campus shuttle change (Notice) · 12번 선택지 C",
      "Why Animals Sleep · 16번 정답",
      "Moving Ice · 제목",
    ]);
    const listening: ModuleDraft[] = [{ section: "listening", module: "router", listening: listeningRouterDraft }];
    const conversation = listeningRouterDraft.findIndex((item) => item.title === "Changing rooms");
    expect(
      labels(listening, [
        [0, "listening", conversation, "turns", 1, "text"],
        [0, "listening", conversation, "speakers", "A", "role"],
        [0, "listening", conversation, "questions", 0, "prompt"],
      ]),
    ).toEqual(["Changing rooms · 대사 2 (Advisor)", "Changing rooms · 화자 A 역할", "Changing rooms · 9번 질문"]);
  });

  it("name writing and speaking fields by the task and its part", () => {
    expect(
      labels(
        [{ section: "writing", writing: writingDraft }],
        [
          [0, "writing", "build", 2, "chunks", 1],
          [0, "writing", "build", 2, "context"],
          [0, "writing", "email", "tasks", 0],
          [0, "writing", "discussion", "student2", "post"],
        ],
      ),
    ).toEqual(["Build a Sentence 3번 · 덩어리 2", "Build a Sentence 3번 · 상대의 말", "Write an Email · 할 일 1", "Academic Discussion · 학생 2 글"]);
    expect(
      labels(
        [{ section: "speaking", speaking: speakingDraft }],
        [
          [0, "speaking", "repeat", "sentences", 6],
          [0, "speaking", "interview", "samples", 3],
        ],
      ),
    ).toEqual(["Listen and Repeat 7", "Interview 4 · 모범 답안"]);
  });

  it("take new inputs when a passage title or a speaker's role is edited, and only then", () => {
    const inputsOf = (edit: (drafts: ModuleDraft[]) => void): string => {
      const drafts: ModuleDraft[] = structuredClone([
        { section: "reading", module: "router", reading: readingRouterDraft },
        { section: "listening", module: "router", listening: listeningRouterDraft },
      ]);
      edit(drafts);
      return labelInputs(drafts, seenPassages(drafts));
    };
    const reading = (drafts: ModuleDraft[]) => (drafts[0] as Extract<ModuleDraft, { section: "reading" }>).reading;
    const listening = (drafts: ModuleDraft[]) => (drafts[1] as Extract<ModuleDraft, { section: "listening" }>).listening;
    const conversation = listeningRouterDraft.findIndex((item) => item.title === "Changing rooms");
    const unedited = inputsOf(() => {});
    const cases: [string, (drafts: ModuleDraft[]) => void, boolean][] = [
      ["a passage title", (d) => void (reading(d).daily[0].title = "Shuttle news"), true],
      ["a speaker's role", (d) => void (listening(d)[conversation].speakers.A.role = "Freshman"), true],
      ["a question's prompt", (d) => void (reading(d).daily[0].questions[0].prompt = "What changes?"), false],
      ["a line of a conversation", (d) => void (listening(d)[conversation].turns[1].text = "Sure."), false],
    ];
    for (const [what, edit, changes] of cases) expect(inputsOf(edit) !== unedited, what).toBe(changes);
  });
});
