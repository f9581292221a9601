import { describe, expect, it } from "vitest";
import type { ModuleDraft } from "../writer/drafts";
import { listeningRouterDraft } from "../writer/fixtures/listeningDrafts";
import { readingLowerDraft, readingRouterDraft } from "../writer/fixtures/readingDrafts";
import { speakingDraft, writingDraft } from "../writer/fixtures/taskDrafts";
import { fieldLabel, seenPassages, type FieldPath } from "./editorLabels";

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
});
