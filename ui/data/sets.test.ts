import { createHash } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import type { PracticeSet } from "../model/set";
import { validatePracticeSet } from "../model/validate";
import { saveAttempt } from "./attempts";
import { getDatabase } from "./db";
import { saveDraft } from "./drafts";
import {
  contentHash,
  deleteSet,
  findSetByContent,
  getSetShape,
  listSets,
  loadSet,
  pruneUnusedSamples,
  saveSet,
  setQuestionReported,
  sha256Hex,
} from "./sets";

const nodeSha256 = (text: string) => createHash("sha256").update(text, "utf8").digest("hex");

function valid(input: unknown): PracticeSet {
  const { test, errors } = validatePracticeSet(input);
  if (!test) throw new Error(errors.join("; "));
  return test;
}

const options = ["A", "B", "C", "D"].map((key) => ({ key, text: `option ${key}` }));

function readingSet(title: string, numbers = [1, 2]): PracticeSet {
  return valid({
    title,
    kind: "reading",
    passages: [
      {
        title: "Rivers",
        body: "First <b> line\nsame paragraph\n\n  Second paragraph [[9]]",
        groups: [{ type: "mcq", instructions: "Choose one.", questions: numbers.map((number) => ({ number, options, answer: "B" })) }],
      },
    ],
  });
}

async function count(sql: string, values: (string | number)[] = []): Promise<number> {
  const db = await getDatabase();
  const rows = await db.select<{ n: number }>(sql, values);
  return rows[0].n;
}

describe("set storage through the real core", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless();
  });
  afterAll(() => core.dispose());

  describe("content hash", () => {
    it("is the SHA-256 of the UTF-8 text, Korean, astral and control characters included", async () => {
      for (const text of ["", "abc", "한국어 지문 😀", 'quote " back \\ tab \t nl \n bell \u0007']) {
        expect(await sha256Hex(text)).toBe(nodeSha256(text));
      }
    });

    it("hashes the compact JSON text that is stored in test_source", async () => {
      const set = valid({
        title: "해시 세트",
        kind: "listening",
        passages: [{ body: "스크립트\u0001 \"인용\"", groups: [{ questions: [{ number: 1, options, answer: "A" }] }] }],
      });
      const text =
        '{"title":"해시 세트","kind":"listening","passages":[{"body":"스크립트\\u0001 \\"인용\\"","groups":[{"type":"mcq",' +
        '"questions":[{"number":1,"options":[{"key":"A","text":"option A"},{"key":"B","text":"option B"},' +
        '{"key":"C","text":"option C"},{"key":"D","text":"option D"}],"answer":["A"]}]}]}]}';
      expect(await contentHash(set)).toBe(nodeSha256(text));
      const id = await saveSet(set, "shared");
      const db = await getDatabase();
      const [row] = await db.select<{ content_hash: string; json: string }>(
        "SELECT t.content_hash, s.json FROM test t JOIN test_source s ON s.test_id = t.id WHERE t.id = $1",
        [id],
      );
      expect(row.json).toBe(text);
      expect(row.content_hash).toBe(nodeSha256(text));
    });

    it("is the same for inputs that differ only in spacing, key order and omitted defaults", async () => {
      const a = valid({ title: "Same", kind: "reading", passages: [{ body: "B", groups: [{ type: "mcq", questions: [{ number: 1, options, answer: ["A"] }] }] }] });
      const b = valid({ passages: [{ groups: [{ questions: [{ answer: " A ", options, number: 1 }] }], body: "  B " }], title: " Same " });
      expect(await contentHash(b)).toBe(await contentHash(a));
    });
  });

  it("stores a set once: a second save is refused and the look-up finds the first", async () => {
    const set = readingSet("Once");
    const id = await saveSet(set, "shared");
    await expect(saveSet(readingSet("Once"), "shared")).rejects.toThrow("이미 라이브러리에 있는 세트입니다.");
    expect(await findSetByContent(set)).toBe(id);
    expect(await findSetByContent(readingSet("Never stored"))).toBeNull();
    expect(await count("SELECT COUNT(*) AS n FROM test WHERE title = 'Once'")).toBe(1);
  });

  it("writes the stored column forms and loads them back in order", async () => {
    const set = valid({
      title: "Forms",
      kind: "writing",
      passages: [
        {
          groups: [
            {
              type: "build",
              questions: [
                { number: 2, prompt: "Then?", options: [{ key: "1", text: "went" }, { key: "2", text: "home" }], answer: "I went home", frame: "I ___ ___" },
                { number: 1, options: [{ key: "1", text: "a" }, { key: "2", text: "b" }], answer: "a b" },
              ],
            },
          ],
        },
        { title: "E-mail", body: "Write to Kim & Lee.", sample: "Dear Kim,\nHello.\n\nBye" },
      ],
    });
    const id = await saveSet(set, "ai");
    const loaded = await loadSet(id);
    expect(loaded).toMatchObject({ id, title: "Forms", kind: "writing", origin: "ai", ai: true, reported: [] });
    const [build, email] = loaded.passages;
    expect(build).toMatchObject({ ord: 0, title: null, bodyHtml: "", audio: null, sampleHtml: null, module: null });
    expect(build.groups[0]).toMatchObject({ passageId: build.id, type: "build", instructions: null });
    expect(build.groups[0].questions.map((q) => [q.number, q.prompt, q.answer, q.frame])).toEqual([
      [1, null, ["a b"], null],
      [2, "Then?", ["I went home"], "I ___ ___"],
    ]);
    expect(email).toMatchObject({
      ord: 1,
      title: "E-mail",
      bodyHtml: "<p>Write to Kim &amp; Lee.</p>",
      sampleHtml: "<p>Dear Kim,<br>Hello.</p>\n<p>Bye</p>",
      groups: [],
    });
    expect(await getSetShape(id)).toEqual({ kind: "writing", questions: 2 });
  });

  it("stores a question without options as NULL and loads it with none", async () => {
    const id = await saveSet(
      valid({ title: "Cword", passages: [{ body: "wa[[1]]", module: "router", groups: [{ type: "cword", questions: [{ number: 1, prompt: "wa", answer: ["ter", "water"] }] }] }] }),
      "sample",
    );
    const db = await getDatabase();
    const [row] = await db.select<{ options_json: string | null; answer_json: string; module: string }>(
      "SELECT q.options_json, q.answer_json, p.module FROM question q JOIN question_group g ON g.id = q.group_id JOIN passage p ON p.id = g.passage_id WHERE p.test_id = $1",
      [id],
    );
    expect(row).toEqual({ options_json: null, answer_json: '["ter","water"]', module: "router" });
    const loaded = await loadSet(id);
    expect(loaded.passages[0].groups[0].questions[0].options).toEqual([]);
    expect(loaded.passages[0].bodyHtml).toBe("<p>wa[[1]]</p>");
    expect(loaded.origin).toBe("sample");
  });

  it("removes a set whose save fails half-way and keeps its content storable", async () => {
    const db = await getDatabase();
    await db.execute(
      "CREATE TRIGGER fail_question BEFORE INSERT ON question WHEN NEW.number = 77 BEGIN SELECT RAISE(ABORT, 'question refused'); END",
    );
    const set = readingSet("Half", [1, 77]);
    const before = await count("SELECT COUNT(*) AS n FROM test");
    try {
      await expect(saveSet(set, "shared")).rejects.toMatch(/question refused/);
    } finally {
      await db.execute("DROP TRIGGER fail_question");
    }
    expect(await count("SELECT COUNT(*) AS n FROM test")).toBe(before);
    expect(await count("SELECT COUNT(*) AS n FROM passage WHERE title = 'Rivers' AND test_id NOT IN (SELECT id FROM test)")).toBe(0);
    expect(await findSetByContent(set)).toBeNull();
    expect(await saveSet(set, "shared")).toBeGreaterThan(0);
  });

  it("does not remove the unfinished rows of a save still running when another save starts", async () => {
    const first = saveSet(readingSet("Long save", Array.from({ length: 60 }, (_, i) => i + 1)), "shared");
    // Start the second save once the first one's set row exists without its hash.
    while ((await count("SELECT COUNT(*) AS n FROM test WHERE content_hash IS NULL")) === 0) {
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
    const second = saveSet(readingSet("Short save"), "shared");
    const ids = await Promise.all([first, second]);
    const listed = new Map((await listSets()).map((s) => [s.id, s]));
    expect(ids.map((id) => [listed.get(id)?.title, listed.get(id)?.questionCount])).toEqual([
      ["Long save", 60],
      ["Short save", 2],
    ]);
  });

  it("stores one copy when the same content is saved twice at once", async () => {
    const results = await Promise.allSettled([saveSet(readingSet("Race"), "shared"), saveSet(readingSet("Race"), "shared")]);
    expect(results.filter((r) => r.status === "fulfilled")).toHaveLength(1);
    expect(await count("SELECT COUNT(*) AS n FROM test WHERE title = 'Race'")).toBe(1);
    expect(await count("SELECT COUNT(*) AS n FROM test WHERE content_hash IS NULL")).toBe(0);
  });

  it("leaves a set cut short by a crash out of the lists, and the next save removes it", async () => {
    // What an interrupted save leaves: the rows, but no content hash yet.
    const db = await getDatabase();
    const crashed = await db.execute("INSERT INTO test (title, kind, content_hash, source_id) VALUES ('Crashed', 'reading', NULL, 4)");
    const testId = crashed.lastInsertId!;
    await db.execute("INSERT INTO passage (test_id, ord, title, body_html) VALUES ($1, 0, NULL, '<p>x</p>')", [testId]);
    expect((await listSets()).map((s) => s.id)).not.toContain(testId);
    expect((await listSets("reading")).map((s) => s.id)).not.toContain(testId);

    await saveSet(readingSet("After the crash"), "shared");
    expect(await count("SELECT COUNT(*) AS n FROM test WHERE id = $1", [testId])).toBe(0);
    expect(await count("SELECT COUNT(*) AS n FROM passage WHERE test_id = $1", [testId])).toBe(0);
    expect(await count("SELECT COUNT(*) AS n FROM test WHERE content_hash IS NULL")).toBe(0);
  });

  it("keeps a set without its hash that an attempt, a practice entry, a draft or an exam slot refers to", async () => {
    const db = await getDatabase();
    const referrers: [string, (id: number, passageId: number) => Promise<unknown>][] = [
      ["attempt", (id) => saveAttempt(id, 30, 1, 3, [])],
      ["practice entry", (_, passageId) => db.execute("INSERT INTO practice_entry (passage_id, body) VALUES ($1, 'kept')", [passageId])],
      ["draft", (id) => saveDraft(id, { answers: {}, flagged: [], marked: null, passageIdx: 0, elapsedSec: 1 })],
      [
        "exam slot",
        async (id) => {
          const exam = await db.execute("INSERT INTO exam (title) VALUES ('Referring exam')");
          await db.execute("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, $2, 0, 'reading')", [exam.lastInsertId, id]);
        },
      ],
    ];
    for (const [what, refer] of referrers) {
      // A saved set whose hash is gone, as a restored database may hold one.
      const id = await saveSet(readingSet(`Referred by ${what}`), "shared");
      const passageId = (await loadSet(id)).passages[0].id;
      await refer(id, passageId);
      await db.execute("UPDATE test SET content_hash = NULL WHERE id = $1", [id]);
      await saveSet(readingSet(`Saved after the ${what}`), "shared");
      expect(await count("SELECT COUNT(*) AS n FROM test WHERE id = $1", [id]), what).toBe(1);
      expect(await count("SELECT COUNT(*) AS n FROM passage WHERE test_id = $1", [id]), what).toBe(1);
    }
    expect(await count("SELECT COUNT(*) AS n FROM attempt WHERE test_id IN (SELECT id FROM test WHERE content_hash IS NULL)")).toBe(1);
    // Once nothing refers to them, the next save removes them.
    await db.execute("DELETE FROM attempt WHERE test_id IN (SELECT id FROM test WHERE content_hash IS NULL)");
    await db.execute("DELETE FROM practice_entry WHERE body = 'kept'");
    await db.execute("DELETE FROM practice_draft WHERE test_id IN (SELECT id FROM test WHERE content_hash IS NULL)");
    await db.execute("DELETE FROM exam WHERE title = 'Referring exam'");
    await saveSet(readingSet("Saved when nothing refers"), "shared");
    expect(await count("SELECT COUNT(*) AS n FROM test WHERE content_hash IS NULL")).toBe(0);
  });

  it("lists sets newest first with counts, last results, origin, generation record and draft", async () => {
    const db = await getDatabase();
    const plain = await saveSet(readingSet("Plain list", [1, 2, 3]), "shared");
    const used = await saveSet(readingSet("Used list", [1, 2]), "shared");
    const speaking = await saveSet(valid({ title: "Talk", kind: "speaking", passages: [{ body: "Speak." }, { body: "Again." }] }), "ai");
    const loaded = await loadSet(used);
    const [q1, q2] = loaded.passages[0].groups[0].questions;
    await saveAttempt(used, 60, 1, 3.5, [{ questionId: q1.id, userAnswer: "B", isCorrect: true }]);
    await saveAttempt(used, 50, 2, 4, [{ questionId: q2.id, userAnswer: "B", isCorrect: true }]);
    await saveDraft(used, { answers: { [q1.id]: "A", [q2.id]: "  " }, flagged: [], marked: null, passageIdx: 0, elapsedSec: 5 });
    await db.execute(
      "INSERT INTO test_gen (test_id, topic, band, provider, model, options_json) VALUES ($1, 'Volcanoes', 4.5, 'gemini', 'm1', $2)",
      [speaking, '{"difficulty":"hard"}'],
    );
    await db.execute("INSERT INTO practice_entry (passage_id, body) VALUES ($1, 'answer')", [(await loadSet(speaking)).passages[0].id]);
    await db.execute("UPDATE test SET source_id = NULL WHERE id = $1", [plain]);

    const all = await listSets();
    expect(all.map((s) => s.id)).toEqual([...all.map((s) => s.id)].sort((a, b) => b - a));
    const byId = new Map(all.map((s) => [s.id, s]));
    expect(byId.get(plain)).toMatchObject({
      title: "Plain list", kind: "reading", questionCount: 3, passageCount: 1, entries: 0, attempts: 0,
      lastScore: null, lastBand: null, origin: "mine", gen: null, draft: null,
    });
    expect(byId.get(used)).toMatchObject({ attempts: 2, lastScore: 2, lastBand: 4, origin: "shared", draft: { answered: 1 } });
    expect(byId.get(used)!.draft!.updatedAt).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(byId.get(speaking)).toMatchObject({
      kind: "speaking", questionCount: 0, passageCount: 2, entries: 1, origin: "ai",
      gen: { topic: "Volcanoes", band: 4.5, provider: "gemini", model: "m1", options: { difficulty: "hard" } },
    });
    const speakingOnly = await listSets("speaking");
    expect(speakingOnly.length).toBeGreaterThan(0);
    expect(speakingOnly.every((s) => s.kind === "speaking")).toBe(true);
  });

  it("reports questions, deletes a set with its records and keeps its vocabulary words", async () => {
    const db = await getDatabase();
    const id = await saveSet(readingSet("To delete"), "shared");
    const question = (await loadSet(id)).passages[0].groups[0].questions[0];
    await setQuestionReported(question.id, true);
    await setQuestionReported(question.id, true);
    expect((await loadSet(id)).reported).toEqual([question.id]);
    await setQuestionReported(question.id, false);
    expect((await loadSet(id)).reported).toEqual([]);
    await setQuestionReported(question.id, true);
    await saveAttempt(id, 10, 1, null, [{ questionId: question.id, userAnswer: "B", isCorrect: true }]);
    await db.execute("INSERT INTO vocab_word (word, test_id) VALUES ('delta', $1)", [id]);

    await deleteSet(id);
    await expect(loadSet(id)).rejects.toThrow("세트를 찾을 수 없습니다.");
    await expect(getSetShape(id)).rejects.toThrow("세트를 찾을 수 없습니다.");
    expect(await count("SELECT COUNT(*) AS n FROM question_flag WHERE question_id = $1", [question.id])).toBe(0);
    expect(await count("SELECT COUNT(*) AS n FROM attempt WHERE test_id = $1", [id])).toBe(0);
    const [word] = await db.select<{ test_id: number | null }>("SELECT test_id FROM vocab_word WHERE word = 'delta'");
    expect(word.test_id).toBeNull();
  });

  it("fails to load a set whose stored answer is not JSON, with the parser's text", async () => {
    const db = await getDatabase();
    const id = await saveSet(readingSet("Broken answer"), "shared");
    await db.execute(
      "UPDATE question SET answer_json = 'not json' WHERE group_id IN (SELECT g.id FROM question_group g JOIN passage p ON p.id = g.passage_id WHERE p.test_id = $1)",
      [id],
    );
    await expect(loadSet(id)).rejects.toThrow(SyntaxError);
  });

  it("prunes only outdated samples the learner never used", async () => {
    const current = readingSet("Sample current");
    const currentId = await saveSet(current, "sample");
    const outdatedUntouched = await saveSet(readingSet("Sample old"), "sample");
    const outdatedAttempted = await saveSet(readingSet("Sample old tried"), "sample");
    const outdatedDrafted = await saveSet(readingSet("Sample old drafted"), "sample");
    const shared = await saveSet(readingSet("Shared, not a sample"), "shared");
    await saveAttempt(outdatedAttempted, 1, 0, null, []);
    await saveDraft(outdatedDrafted, { answers: {}, flagged: [], marked: null, passageIdx: 0, elapsedSec: 0 });

    await pruneUnusedSamples([current]);
    const left = new Set((await listSets()).map((s) => s.id));
    expect(left.has(currentId)).toBe(true);
    expect(left.has(outdatedUntouched)).toBe(false);
    expect(left.has(outdatedAttempted)).toBe(true);
    expect(left.has(outdatedDrafted)).toBe(true);
    expect(left.has(shared)).toBe(true);
  });
});
