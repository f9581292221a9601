import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { saveAttempt } from "./attempts";
import { getDatabase } from "./db";
import { saveDraft } from "./drafts";
import { createExam, deleteExam, findExamForSets, getExam, listExams } from "./exams";
import { listSets } from "./sets";
import { storeSet } from "./testFixtures";

describe("exams through the real core", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless();
  });
  afterAll(() => core.dispose());

  it("groups sets, summarises them in paper order and finds the exam by its exact members", async () => {
    const reading = await storeSet("Exam reading", "reading", 3);
    const listening = await storeSet("Exam listening", "listening", 2);
    const writing = await storeSet("Exam writing", "writing");
    const examId = await createExam("Mock 1", 4.5, [
      { testId: listening.id, skill: "listening", ord: 1 },
      { testId: reading.id, skill: "reading", ord: 0 },
      { testId: writing.id, skill: "writing", ord: 2 },
    ]);
    const q = reading.passages[0].groups[0].questions[0];
    await saveAttempt(reading.id, 100, 2, 4, [{ questionId: q.id, userAnswer: "A", isCorrect: true }]);
    await saveDraft(listening.id, { answers: { [listening.passages[0].groups[0].questions[0].id]: "B" }, flagged: [], marked: null, passageIdx: 0, elapsedSec: 3 });

    const exam = await getExam(examId);
    expect(exam).toMatchObject({ id: examId, title: "Mock 1", band: 4.5 });
    expect(exam.tests.map((t) => [t.ord, t.id, t.kind, t.title])).toEqual([
      [0, reading.id, "reading", "Exam reading"],
      [1, listening.id, "listening", "Exam listening"],
      [2, writing.id, "writing", "Exam writing"],
    ]);
    expect(exam.tests[0]).toMatchObject({ questionCount: 3, attempts: 1, entries: 0, lastScore: 2, lastBand: 4, draft: null });
    expect(exam.tests[1]).toMatchObject({ questionCount: 2, attempts: 0, lastScore: null, draft: { answered: 1 } });

    expect(await findExamForSets([writing.id, reading.id, listening.id])).toBe(examId);
    expect(await findExamForSets([reading.id, listening.id])).toBeNull();
    const extra = await storeSet("Not a member");
    expect(await findExamForSets([reading.id, listening.id, writing.id, extra.id])).toBeNull();
    expect(await findExamForSets([])).toBeNull();
  });

  it("lists exams newest first; a missing exam is named", async () => {
    const a = await storeSet("List a");
    const b = await storeSet("List b");
    const first = await createExam("First", null, [{ testId: a.id, skill: "reading", ord: 0 }]);
    const second = await createExam("Second", null, [{ testId: b.id, skill: "reading", ord: 0 }]);
    const exams = await listExams();
    expect(exams.slice(0, 2).map((e) => [e.id, e.title, e.tests.map((t) => t.id)])).toEqual([
      [second, "Second", [b.id]],
      [first, "First", [a.id]],
    ]);
    await expect(getExam(999999)).rejects.toThrow("시험을 찾을 수 없습니다.");
  });

  it("leaves no half-made exam when a member cannot be added", async () => {
    const set = await storeSet("Twice");
    const db = await getDatabase();
    const before = await db.select("SELECT COUNT(*) AS n FROM exam");
    await expect(
      createExam("Broken", null, [
        { testId: set.id, skill: "reading", ord: 0 },
        { testId: set.id, skill: "reading", ord: 1 },
      ]),
    ).rejects.toMatch(/UNIQUE|PRIMARY KEY/);
    expect(await db.select("SELECT COUNT(*) AS n FROM exam")).toEqual(before);
    expect(await db.select("SELECT COUNT(*) AS n FROM exam_test WHERE test_id = $1", [set.id])).toEqual([{ n: 0 }]);
  });

  it("deletes an exam with its sets; a set shared with another exam leaves that exam too", async () => {
    const shared = await storeSet("Shared member");
    const own = await storeSet("Own member");
    const other = await storeSet("Other member");
    const doomed = await createExam("Doomed", null, [
      { testId: shared.id, skill: "reading", ord: 0 },
      { testId: own.id, skill: "reading", ord: 1 },
    ]);
    const kept = await createExam("Kept", null, [
      { testId: other.id, skill: "reading", ord: 0 },
      { testId: shared.id, skill: "reading", ord: 1 },
    ]);
    await deleteExam(doomed);
    const ids = new Set((await listSets()).map((s) => s.id));
    expect([ids.has(shared.id), ids.has(own.id), ids.has(other.id)]).toEqual([false, false, true]);
    await expect(getExam(doomed)).rejects.toThrow("시험을 찾을 수 없습니다.");
    expect((await getExam(kept)).tests.map((t) => t.id)).toEqual([other.id]);
  });
});
