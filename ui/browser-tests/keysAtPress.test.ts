// Keys typed around a press that stores a field's text, in headless Chromium
// against quarrow-headless. The learner types, the button goes down, a key
// comes while it is held (as the window may hand a key over between the
// button's going down and up), the button comes up, and the typing goes on.
// What the press stored and what the field holds afterwards must together be
// every key typed, in order; and a notice of a save goes once a key reaches
// the field after it.
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { GeminiServer } from "../test-support/geminiServer";
import { PrivateKeyring } from "../test-support/keyring";
import { openApp, type AppSession } from "./harness";
import { insertSet, sqlOn, type SqlRunner } from "./librarySetup";
import { seedWrittenExam } from "./writtenExam";

let app: AppSession;
let page: Page;
let sql: SqlRunner;
let keyring: PrivateKeyring;
let gemini: GeminiServer;
const ids = { task: 0, blanks: 0, blank: 0, submit: 0, submitBlank: 0, stages: 0, stageBlank: 0, note: 0 };

/**
 * A reading set of one passage per module in `modules` (an adaptive set when
 * they are named), each with one Complete-the-Words blank; gives the set's id
 * and the first blank's.
 */
async function insertBlankSet(title: string, modules: (string | null)[] = [null]): Promise<[number, number]> {
  const testId = await sql.run("INSERT INTO test (title, kind, content_hash) VALUES ($1, 'reading', $2)", [title, `hash-${title}`]);
  const blanks: number[] = [];
  for (const [ord, module] of modules.entries()) {
    const passageId = await sql.run("INSERT INTO passage (test_id, ord, body_html, module) VALUES ($1, $2, '<p>The ri[[1]] runs.</p>', $3)", [testId, ord, module]);
    const groupId = await sql.run("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, 'cword')", [passageId]);
    blanks.push(await sql.run("INSERT INTO question (group_id, number, prompt, answer_json) VALUES ($1, $2, 'ri', '[\"ver\"]')", [groupId, ord + 1]));
  }
  return [testId, blanks[0]];
}

beforeAll(async () => {
  keyring = await PrivateKeyring.start();
  gemini = await GeminiServer.start();
  app = await openApp({
    env: { ...keyring.env, QUARROW_GEMINI_BASE_URL: gemini.base },
    setup: async (core) => {
      sql = await sqlOn(core);
      ids.task = await sql.run("INSERT INTO test (title, kind, content_hash) VALUES ('Seam Task', 'writing', 'hash-seam-task')");
      await sql.run("INSERT INTO passage (test_id, ord, title, body_html) VALUES ($1, 0, 'Write an Email', '<p>Write to your professor.</p>')", [ids.task]);
      [ids.blanks, ids.blank] = await insertBlankSet("Seam Blanks");
      [ids.submit, ids.submitBlank] = await insertBlankSet("Seam Submit");
      [ids.stages, ids.stageBlank] = await insertBlankSet("Seam Stages", ["router", "lower", "upper"]);
      const missed = await insertSet(sql, { title: "Seam Notes", kind: "reading", origin: "shared", questions: 1, attempt: { score: 0, band: 1 } });
      [{ id: ids.note }] = await sql.select<{ id: number }>(
        "SELECT q.id FROM question q JOIN question_group g ON g.id = q.group_id JOIN passage p ON p.id = g.passage_id WHERE p.test_id = $1",
        [missed],
      );
      await sql.run("INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES ((SELECT id FROM attempt), $1, 'B', 0)", [ids.note]);
      await seedWrittenExam(core);
    },
  });
  page = app.page;
}, 120_000);

afterAll(async () => {
  await app?.close();
  await gemini?.close();
  keyring?.stop();
});

const sidebar = (label: string) => page.locator(".sidebar").getByText(label, { exact: true }).click();

async function openSet(title: string): Promise<void> {
  await sidebar("전체 세트");
  await page.locator(".set-row", { hasText: title }).click();
}

/** The blank of a test set, the set resumed when a draft of it is offered. */
async function openBlank(title: string, questionId: number): Promise<Locator> {
  await openSet(title);
  const blank = page.locator(`#q-${questionId} input`);
  const resume = page.getByRole("button", { name: /이어 풀기/ });
  await blank.or(resume).first().waitFor();
  if (await resume.isVisible()) await resume.click();
  return blank;
}

async function openTask(): Promise<Locator> {
  await openSet("Seam Task");
  const box = page.locator(".task-player .task-answer");
  await box.fill("");
  return box;
}

async function openAiSettings(): Promise<void> {
  await page.getByRole("button", { name: "설정" }).click();
  await page.locator(".settings-tabs button", { hasText: "AI" }).click();
}

async function newestEntryAfter(known: number): Promise<string | null> {
  const rows = await sql.select<{ body: string }>(
    "SELECT body FROM practice_entry e JOIN passage p ON p.id = e.passage_id WHERE p.test_id = $1 AND e.id > $2 ORDER BY e.id DESC",
    [ids.task, known],
  );
  return rows[0]?.body ?? null;
}

async function lastEntryId(): Promise<number> {
  const [row] = await sql.select<{ id: number | null }>("SELECT max(id) AS id FROM practice_entry");
  return row.id ?? 0;
}

async function draftAnswer(setId: number, key: number): Promise<string | null> {
  const [row] = await sql.select<{ answers_json: string }>("SELECT answers_json FROM practice_draft WHERE test_id = $1", [setId]);
  return row ? ((JSON.parse(row.answers_json) as Record<string, string>)[key] ?? null) : null;
}

/** The key the core sends Gemini now: a model list asked here, its request found by its address. */
async function storedGeminiKey(): Promise<string | null> {
  const before = gemini.requests.length;
  await app.core.invoke("ai_list_models", { provider: "gemini", cliPath: null }).catch(() => undefined);
  return gemini.requests.slice(before).find((r) => r.url.includes("models"))?.key ?? null;
}

/** Makes writes to `table` take a moment, as on a slow disk, so that keys land while a press stores; gives the undoing. */
async function slowWrites(table: string): Promise<() => Promise<void>> {
  await sql.run(`CREATE VIEW slow_${table} AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000000) SELECT count(*) AS c FROM n`);
  await sql.run(`CREATE TRIGGER slow_${table}_insert BEFORE INSERT ON ${table} BEGIN SELECT c FROM slow_${table}; END`);
  await sql.run(`CREATE TRIGGER slow_${table}_update BEFORE UPDATE ON ${table} BEGIN SELECT c FROM slow_${table}; END`);
  return async () => {
    await sql.run(`DROP TRIGGER slow_${table}_insert`);
    await sql.run(`DROP TRIGGER slow_${table}_update`);
    await sql.run(`DROP VIEW slow_${table}`);
  };
}

interface Press {
  name: string;
  /** Shows the field, empty unless it holds a text of its own; gives it and the button. */
  open(): Promise<{ field: Locator; button: Locator }>;
  /** The text as stored, once stored (null before). */
  stored(): Promise<string | null>;
  /**
   * What the field holds afterwards: the keys after the stored text ("rest",
   * the press clears the field), every key ("all"), or the stored text alone
   * ("stored": the press ends the work and takes no more keys).
   */
  after: "rest" | "all" | "stored";
  /** Whether the press stores the field's text at the press; otherwise the field is stored as it changes. */
  atPress: boolean;
  /** A table whose writes are slowed, so that the keys after the press land while it stores. */
  slow?: string;
  /** Checks on the screen once the keys are in. */
  then?(): Promise<void>;
}

let entryMark = 0;

/** A save button of the task player that stores the answer as an entry and clears the box. */
function entryPress(label: string): Press {
  return {
    name: `the task player's ${label}`,
    async open() {
      entryMark = await lastEntryId();
      return { field: await openTask(), button: page.getByRole("button", { name: label }) };
    },
    stored: () => newestEntryAfter(entryMark),
    after: "rest",
    atPress: true,
  };
}

const presses: Press[] = [
  entryPress("기록 저장"),
  entryPress("저장하고 AI 첨삭"),
  {
    name: "the task player's 임시저장",
    async open() {
      return { field: await openTask(), button: page.locator(".task-player .save-btn") };
    },
    async stored() {
      const [passage] = await sql.select<{ id: number }>("SELECT id FROM passage WHERE test_id = $1", [ids.task]);
      return draftAnswer(ids.task, passage.id);
    },
    after: "all",
    atPress: false,
  },
  {
    name: "the test player's 임시저장",
    async open() {
      return { field: await openBlank("Seam Blanks", ids.blank), button: page.locator(".player-bar .save-btn") };
    },
    stored: () => draftAnswer(ids.blanks, ids.blank),
    after: "all",
    atPress: false,
  },
  {
    name: "the test player's 제출",
    async open() {
      return { field: await openBlank("Seam Submit", ids.submitBlank), button: page.locator(".player-bar .submit-btn") };
    },
    async stored() {
      const [row] = await sql.select<{ user_answer: string }>("SELECT user_answer FROM response WHERE question_id = $1", [ids.submitBlank]);
      return row?.user_answer ?? null;
    },
    after: "stored",
    atPress: true,
  },
  {
    name: "the test player's 1단계 마치기",
    async open() {
      return { field: await openBlank("Seam Stages", ids.stageBlank), button: page.locator(".player-bar .submit-btn", { hasText: "1단계 마치기" }) };
    },
    stored: () => draftAnswer(ids.stages, ids.stageBlank),
    // The press asks before the second stage; the blank takes keys meanwhile.
    after: "all",
    atPress: false,
    async then() {
      await page.getByText("2단계로 넘어가기").waitFor();
    },
  },
  {
    name: "the wrong-answer memo's 저장",
    async open() {
      await sidebar("학습 기록");
      await page.getByRole("tab", { name: "오답 노트" }).click();
      const row = page.locator(".note-row", { hasText: "Seam Notes" });
      await row.getByTitle("메모").click();
      return { field: row.locator(".note-memo-edit input"), button: row.getByRole("button", { name: "저장" }) };
    },
    async stored() {
      const [row] = await sql.select<{ memo: string | null }>("SELECT memo FROM note WHERE question_id = $1", [ids.note]);
      return row?.memo ?? null;
    },
    // Typed on while the memo was stored, the memo stays open with every key.
    after: "all",
    atPress: true,
    slow: "note",
  },
  {
    name: "the Gemini key's 저장",
    async open() {
      await openAiSettings();
      const field = page.locator('input[aria-label="Gemini API 키"]');
      return { field, button: page.locator(".voice-settings .accent-row", { has: field }).getByRole("button", { name: "저장" }) };
    },
    stored: storedGeminiKey,
    after: "rest",
    atPress: true,
  },
  {
    name: "the tool path's 상태 확인",
    async open() {
      await openAiSettings();
      return { field: page.getByLabel("실행 파일 경로"), button: page.getByRole("button", { name: "상태 확인" }) };
    },
    async stored() {
      const settings = JSON.parse((await page.evaluate(() => localStorage.getItem("quarrow.ai"))) ?? "{}");
      return settings.cliPaths?.[settings.provider] ?? null;
    },
    after: "all",
    atPress: false,
  },
  {
    name: "the set writer's 글 추가",
    async open() {
      await sidebar("세트 만들기");
      await page.locator(".writer-tabs button", { hasText: "참고 자료" }).click();
      return { field: page.getByLabel("붙여 넣을 글"), button: page.getByRole("button", { name: "글 추가" }) };
    },
    async stored() {
      // This test's is the only reference text.
      const rows = await sql.select<{ body: string }>("SELECT body FROM reference_doc");
      return rows.length === 1 ? rows[0].body : null;
    },
    after: "rest",
    atPress: true,
  },
  {
    name: "the set editor's 새 세트로 저장",
    async open() {
      await sidebar("전체 세트");
      await page.locator(".exam-row").click();
      await page.locator(".exam-test-row").first().getByRole("button", { name: "검증 기록" }).click();
      await page.locator(".criteria-view").getByRole("button", { name: "편집" }).click();
      // The first field, which shows beside the button.
      const field = page.locator(".set-editor").getByLabel("Build a Sentence 1번 · 상대의 말", { exact: true });
      await field.fill("");
      return { field, button: page.getByRole("button", { name: "새 세트로 저장" }) };
    },
    async stored() {
      // The typed text in the newest set, once its generation record (written last) is stored.
      const rows = await sql.select<{ text: string }>(
        `SELECT p.body_html AS text FROM passage p WHERE p.test_id = (SELECT max(test_id) FROM test_gen)
         UNION ALL SELECT q.prompt FROM question q JOIN question_group g ON g.id = q.group_id JOIN passage p ON p.id = g.passage_id
         WHERE p.test_id = (SELECT max(test_id) FROM test_gen)`,
      );
      return JSON.stringify(rows).match(/Typedbefore[^<\\"]*/)?.[0] ?? null;
    },
    after: "all",
    atPress: true,
    slow: "test",
    async then() {
      await page.locator(".set-editor .edited-after-save").waitFor();
    },
  },
];

describe("keys typed around a press that stores a field", () => {
  it.each(presses)("$name: what it stored and what the field holds are every key typed", async (press) => {
    const [first, held, later] = ["Typedbefore", "X", "typedafter"];
    const typed = first + held + later;
    const { field, button } = await press.open();
    await field.click();
    const undoSlow = press.slow ? await slowWrites(press.slow) : async () => {};
    try {
      await page.keyboard.type(first);
      await button.hover();
      await page.mouse.down();
      await page.keyboard.type(held);
      await page.mouse.up();
      if (press.after !== "stored") await page.keyboard.type(later);
      await expect.poll(press.stored, { timeout: 20_000 }).toBe(press.atPress ? first + held : typed);
    } finally {
      await undoSlow();
    }
    const left = { rest: later, all: typed, stored: first + held }[press.after];
    await expect.poll(() => field.inputValue()).toBe(left);
    await press.then?.();
  });
});

describe("a save's notice beside a field", () => {
  const notices = [
    {
      name: "the Gemini key's",
      async open() {
        await openAiSettings();
        const field = page.locator('input[aria-label="Gemini API 키"]');
        await field.fill("AIzaSyNoticeKey");
        return { field, button: page.locator(".voice-settings .accent-row", { has: field }).getByRole("button", { name: "저장" }) };
      },
      notice: () => page.locator(".voice-settings .success", { hasText: "Gemini 키를" }),
    },
    {
      name: "the task player's 임시저장됨",
      async open() {
        const field = await openTask();
        await field.fill("A draft to keep");
        return { field, button: page.locator(".task-player .save-btn") };
      },
      notice: () => page.locator(".task-player .save-btn", { hasText: "임시저장됨" }),
    },
    {
      name: "the test player's 임시저장됨",
      async open() {
        const field = await openBlank("Seam Blanks", ids.blank);
        await field.fill("ve");
        return { field, button: page.locator(".player-bar .save-btn") };
      },
      notice: () => page.locator(".player-bar .save-btn", { hasText: "임시저장됨" }),
    },
  ];

  it.each(notices)("$name notice goes once a key reaches the field after the save", async (row) => {
    const { field, button } = await row.open();
    await button.click();
    await row.notice().waitFor();
    await field.press("End");
    await page.keyboard.type("z");
    // Gone at the key, well before a draft's notice would end by itself (3 s after the save).
    await row.notice().waitFor({ state: "detached", timeout: 2000 });
  });
});
