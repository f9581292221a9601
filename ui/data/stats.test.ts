// Statistics queries on a small database made through the real core. test.sh
// runs this file again under TZ=Pacific/Kiritimati and TZ=Pacific/Pago_Pago:
// the week and the database times are UTC whatever the local zone is.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { getDatabase, type Database } from "./db";
import {
  accuracyBySection,
  accuracyByTargetBand,
  accuracyByType,
  bandTrend,
  recentSets,
  studyOverview,
  weekStudySeconds,
} from "./stats";

let core: Headless;
let db: Database;

beforeAll(async () => {
  core = installHeadless();
  db = await getDatabase();
});
afterAll(() => core.dispose());

async function insert(query: string, values: (string | number | null)[] = []): Promise<number> {
  return (await db.execute(query, values)).lastInsertId ?? 0;
}

/** A set with one passage and one group of `questions` questions; returns the set and question ids. */
async function addSet(title: string, kind: string, adapter: string | null, type: string, questions: number) {
  const testId = await insert(
    "INSERT INTO test (title, kind, source_id) VALUES ($1, $2, (SELECT id FROM source WHERE adapter = $3))",
    [title, kind, adapter],
  );
  const passageId = await insert("INSERT INTO passage (test_id, ord, title, body_html) VALUES ($1, 0, $2, '<p>x</p>')", [testId, `${title} task`]);
  const groupId = await insert("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, $2)", [passageId, type]);
  const questionIds: number[] = [];
  for (let n = 1; n <= questions; n++) {
    questionIds.push(await insert("INSERT INTO question (group_id, number, answer_json) VALUES ($1, $2, '\"A\"')", [groupId, n]));
  }
  return { testId, passageId, questionIds };
}

/** An attempt whose start is an SQL time expression. */
async function addAttempt(testId: number, startedAt: string, seconds: number, band: number | null): Promise<number> {
  return insert(`INSERT INTO attempt (test_id, started_at, duration_sec, band) VALUES ($1, ${startedAt}, $2, $3)`, [testId, seconds, band]);
}

async function addResponse(attemptId: number, questionId: number, isCorrect: number | null): Promise<void> {
  await insert("INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES ($1, $2, 'A', $3)", [attemptId, questionId, isCorrect]);
}

describe("statistics of an empty database", () => {
  it("has zero counts, no band, no rows and no week time", async () => {
    expect(await studyOverview()).toEqual({ attempts: 0, seconds: 0, answered: 0, correct: 0, entries: 0, recentBand: null });
    expect(await bandTrend()).toEqual([]);
    expect(await accuracyByType()).toEqual([]);
    expect(await accuracyBySection()).toEqual([]);
    expect(await accuracyByTargetBand()).toEqual([]);
    expect(await weekStudySeconds()).toBe(0);
    expect(await recentSets()).toEqual([]);
  });
});

describe("statistics of a small study history", () => {
  let reading: Awaited<ReturnType<typeof addSet>>;
  let listening: Awaited<ReturnType<typeof addSet>>;
  let writing: Awaited<ReturnType<typeof addSet>>;

  beforeAll(async () => {
    reading = await addSet("Volcanoes", "reading", "ai", "mcq", 3);
    listening = await addSet("Lecture", "listening", null, "cword", 2);
    writing = await addSet("Essay", "writing", "mine", "mcq", 0);
    await insert("INSERT INTO test_gen (test_id, topic, band, provider, model, options_json) VALUES ($1, 't', 4.5, 'p', 'm', '{}')", [reading.testId]);
    // Reported: its response counts in no accuracy figure, its attempt still counts.
    await insert("INSERT INTO question_flag (question_id) VALUES ($1)", [reading.questionIds[2]]);

    // Six graded attempts long ago, oldest first: bands 2, 3, 4, 5, 6, 6.
    let last = 0;
    for (const [i, band] of [2, 3, 4, 5, 6, 6].entries()) {
      last = await addAttempt(reading.testId, `'2020-01-0${i + 1} 09:00:00'`, 100, band);
    }
    await addResponse(last, reading.questionIds[0], 1);
    await addResponse(last, reading.questionIds[1], 0);
    await addResponse(last, reading.questionIds[2], 1);

    // The week's edges: 00:10 UTC six days ago is in, 23:50 UTC seven days ago is out.
    const inside = await addAttempt(listening.testId, "datetime('now', 'start of day', '-6 days', '+10 minutes')", 1000, null);
    await addAttempt(listening.testId, "datetime('now', 'start of day', '-7 days', '+23 hours', '+50 minutes')", 7000, null);
    await addResponse(inside, listening.questionIds[0], 1);
    await addResponse(inside, listening.questionIds[1], 1);

    // The writing set: an attempt yesterday and an entry today.
    await addAttempt(writing.testId, "datetime('now', '-1 day')", 50, null);
    await insert("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec) VALUES ($1, 'text', 1, 60)", [writing.passageId]);
    await insert("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec) VALUES ($1, 'old', 1, NULL)", [writing.passageId]);
  });

  it("sums the overview with the reported response left out of the accuracy only", async () => {
    expect(await studyOverview()).toEqual({
      attempts: 9,
      seconds: 600 + 1000 + 7000 + 50 + 60,
      answered: 4,
      correct: 3,
      entries: 2,
      recentBand: 4.8,
    });
  });

  it("gives the band trend oldest first", async () => {
    const trend = await bandTrend();
    expect(trend.map((p) => p.band)).toEqual([2, 3, 4, 5, 6, 6]);
    expect(trend[0]).toMatchObject({ date: "2020-01-01 09:00:00", title: "Volcanoes", kind: "reading" });
    expect(trend.map((p) => p.attemptId)).toEqual([...trend.map((p) => p.attemptId)].sort((a, b) => a - b));
  });

  it("keeps only the 30 newest graded attempts", async () => {
    const before = await recentSets();
    for (let i = 0; i < 30; i++) await addAttempt(reading.testId, "'2019-05-05 00:00:00'", 0, 3.5);
    const trend = await bandTrend();
    expect(trend).toHaveLength(30);
    expect(trend.every((p) => p.band === 3.5)).toBe(true);
    expect((await studyOverview()).recentBand).toBe(3.5);
    await db.execute("DELETE FROM attempt WHERE started_at = '2019-05-05 00:00:00'");
    expect(await recentSets()).toEqual(before);
  });

  it("groups accuracy by type, section and target band without the reported question", async () => {
    expect(await accuracyByType()).toEqual([
      { type: "cword", answered: 2, correct: 2 },
      { type: "mcq", answered: 2, correct: 1 },
    ]);
    expect(await accuracyBySection()).toEqual([
      { label: "Reading", answered: 2, correct: 1 },
      { label: "Listening", answered: 2, correct: 2 },
    ]);
    expect(await accuracyByTargetBand()).toEqual([{ label: "Band 4.5", answered: 2, correct: 1 }]);
  });

  it("counts a response without a mark as answered but not correct", async () => {
    const attempt = await addAttempt(listening.testId, "'2020-02-01 00:00:00'", 0, null);
    await addResponse(attempt, listening.questionIds[0], null);
    expect(await accuracyBySection()).toContainEqual({ label: "Listening", answered: 3, correct: 2 });
    await db.execute("DELETE FROM attempt WHERE id = $1", [attempt]);
  });

  it("sums the week in UTC days", async () => {
    expect(await weekStudySeconds()).toBe(1000 + 50 + 60);
  });

  it("lists each set once with its newest time, newest first", async () => {
    const [now] = await db.select<{ now: string }>("SELECT datetime('now') AS now");
    const sets = await recentSets();
    expect(sets.map((s) => s.title)).toEqual(["Essay", "Lecture", "Volcanoes"]);
    expect(sets[0]).toMatchObject({ testId: writing.testId, kind: "writing" });
    expect(sets[0].at.slice(0, 10)).toBe(now.now.slice(0, 10));
    expect(sets[2].at).toBe("2020-01-06 09:00:00");
    expect((await recentSets(2)).map((s) => s.title)).toEqual(["Essay", "Lecture"]);
  });
});
