// The test player in headless Chromium against quarrow-headless: module
// clocks and routing under a fake clock, the stored attempt, reports after
// submission, draft resume with highlights, stored HTML sanitising, and the
// layout at the smallest window.
import { afterEach, describe, expect, it } from "vitest";
import { randomBytes } from "node:crypto";
import type { Page } from "playwright-core";
import type { Headless } from "../test-support/headless";
import { openApp, type AppSession } from "./harness";

let session: AppSession | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
});

interface FixtureQuestion {
  prompt?: string;
  options?: { key: string; text: string }[];
  answer: string[];
  frame?: string;
}
interface FixturePassage {
  title?: string;
  body: string;
  module?: "router" | "lower" | "upper";
  type?: "mcq" | "cword" | "build";
  questions: FixtureQuestion[];
}
interface FixtureSet {
  title: string;
  kind: "reading" | "listening" | "writing";
  origin: "sample" | "ai" | "shared";
  passages: FixturePassage[];
}

const abcd = [
  { key: "A", text: "first" },
  { key: "B", text: "second" },
  { key: "C", text: "third" },
  { key: "D", text: "fourth" },
];
const mcq = (answer: string): FixtureQuestion => ({ prompt: "Which one?", options: abcd, answer: [answer] });

async function sql(core: Headless, query: string, values: unknown[] = []): Promise<[number, number | null]> {
  const db = (await core.invoke("sql|load", { db: "sqlite:vrno.db" })) as string;
  return (await core.invoke("sql|execute", { db, query, values })) as [number, number | null];
}

async function select<T>(core: Headless, query: string, values: unknown[] = []): Promise<T[]> {
  const db = (await core.invoke("sql|load", { db: "sqlite:vrno.db" })) as string;
  return (await core.invoke("sql|select", { db, query, values })) as T[];
}

/** Stores a set as rows; returns its id and its question ids in order. */
async function insertSet(core: Headless, set: FixtureSet): Promise<{ id: number; questions: number[]; passages: number[] }> {
  const [, id] = await sql(
    core,
    // The lists show only sets with a content hash (one without is half written).
    "INSERT INTO test (title, kind, source_id, content_hash) VALUES ($1, $2, (SELECT id FROM source WHERE adapter = $3), $4)",
    [set.title, set.kind, set.origin, randomBytes(32).toString("hex")],
  );
  const questions: number[] = [];
  const passages: number[] = [];
  let number = 1;
  for (const [ord, p] of set.passages.entries()) {
    const [, passageId] = await sql(
      core,
      "INSERT INTO passage (test_id, ord, title, body_html, module) VALUES ($1, $2, $3, $4, $5)",
      [id, ord, p.title ?? null, p.body, p.module ?? null],
    );
    passages.push(passageId!);
    const [, groupId] = await sql(core, "INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, $2)", [
      passageId,
      p.type ?? "mcq",
    ]);
    for (const q of p.questions) {
      const [, questionId] = await sql(
        core,
        "INSERT INTO question (group_id, number, prompt, options_json, answer_json, frame) VALUES ($1, $2, $3, $4, $5, $6)",
        [groupId, number++, q.prompt ?? null, q.options ? JSON.stringify(q.options) : null, JSON.stringify(q.answer), q.frame ?? null],
      );
      questions.push(questionId!);
    }
  }
  return { id: id!, questions, passages };
}

async function openSet(page: Page, title: string): Promise<void> {
  await page.locator(".sidebar").getByText("전체 세트").click();
  await page.getByText(title, { exact: true }).first().click();
}

/** Waits for a value under load; writes through the core may take a moment. */
const eventually = <T>(read: () => T | Promise<T>) => expect.poll(read);

const timer = (page: Page) => page.locator(".player-bar .timer");

async function expectTimer(page: Page, text: string): Promise<void> {
  await eventually(() => timer(page).innerText()).toBe(text);
}

/** Runs the fake clock second by second in chunks, letting the page render between them. */
async function runSeconds(page: Page, seconds: number): Promise<void> {
  await page.clock.runFor(seconds * 1000);
}

async function chooseOption(page: Page, questionId: number, key: string): Promise<void> {
  await page.locator(`#q-${questionId} .choice`, { hasText: new RegExp(`^${key} `) }).click();
}

const adaptiveReading = (title: string): FixtureSet => ({
  title,
  kind: "reading",
  origin: "ai",
  passages: [
    { title: "Router", body: "<p>Router text.</p>", module: "router", questions: Array.from({ length: 10 }, () => mcq("A")) },
    { title: "Lower", body: "<p>Lower text.</p>", module: "lower", questions: [mcq("A"), mcq("B")] },
    { title: "Upper", body: "<p>Upper text.</p>", module: "upper", questions: [mcq("C"), mcq("D")] },
  ],
});

describe("test player", () => {
  it("routes at time-up, runs stage 2 on its own clock, stores the total time, and re-scores on a report", async () => {
    let fixture!: Awaited<ReturnType<typeof insertSet>>;
    session = await openApp({
      setup: async (core) => {
        fixture = await insertSet(core, adaptiveReading("Adaptive reading"));
      },
    });
    const { page, core } = session;
    // The installed clock runs at real speed until it is paused.
    const t0 = new Date("2026-03-02T09:00:00Z").getTime();
    await page.clock.install({ time: t0 });
    await page.reload();
    await page.clock.pauseAt(t0 + 60_000);
    await openSet(page, "Adaptive reading");

    await eventually(() => page.locator(".module-chip").innerText()).toBe("1단계");
    await expectTimer(page, "12:00");
    // Six of ten router questions right: the cut-off for ten is six.
    for (const id of fixture.questions.slice(0, 6)) await chooseOption(page, id, "A");
    for (const id of fixture.questions.slice(6, 8)) await chooseOption(page, id, "B");

    await runSeconds(page, 715);
    await expectTimer(page, "00:05");
    await runSeconds(page, 5);

    await eventually(() => page.locator(".module-chip").innerText()).toBe("2단계 상위");
    await expectTimer(page, "09:00");
    expect(await page.locator(".confirm").count()).toBe(0);
    // Stage 1 is gone; only the upper module is shown.
    await eventually(() => page.locator(".passage-title").innerText()).toBe("Upper");

    const [upper1, upper2] = fixture.questions.slice(12, 14);
    await chooseOption(page, upper1, "C");
    await chooseOption(page, upper2, "A");
    await runSeconds(page, 530);
    await expectTimer(page, "00:10");
    await runSeconds(page, 10);

    await page.locator(".result-banner").waitFor();
    expect(await page.locator(".result-score").innerText()).toBe("7/12");
    expect(await page.locator(".result-banner").innerText()).toContain("어려운 쪽 (2단계 상위)");
    type AttemptRow = { id: number; duration_sec: number; score: number; band: number };
    const attempts = () => select<AttemptRow>(core, "SELECT id, duration_sec, score, band FROM attempt WHERE test_id = $1", [fixture.id]);
    await eventually(async () => (await attempts()).length).toBe(1);
    const [attempt] = await attempts();
    expect(attempt.duration_sec).toBe(720 + 540);
    expect(attempt.score).toBe(7);
    // The draft goes once the attempt and all its responses are stored.
    await eventually(async () => (await select(core, "SELECT 1 FROM practice_draft WHERE test_id = $1", [fixture.id])).length)
      .toBe(0);
    const responses = await select<{ n: number }>(core, "SELECT COUNT(*) AS n FROM response WHERE attempt_id = $1", [attempt.id]);
    expect(responses[0].n).toBe(12);

    // Reporting a question that was right takes it out of the score and updates the stored attempt.
    await page.locator(`#q-${upper1} .report-btn`).click();
    await eventually(() => page.locator(".result-score").innerText()).toBe("6/11");
    await eventually(async () => (await attempts())[0].score).toBe(6);
    await eventually(async () => (await select(core, "SELECT question_id FROM question_flag")).length).toBe(1);
    // Toggled back, it is scored again.
    await page.locator(`#q-${upper1} .report-btn`).click();
    await eventually(() => page.locator(".result-score").innerText()).toBe("7/12");
    await eventually(async () => (await attempts())[0].score).toBe(7);
    await eventually(async () => (await select(core, "SELECT question_id FROM question_flag")).length).toBe(0);
  });

  it("resumes a draft left mid-test where it was, with its highlights", async () => {
    let fixture!: Awaited<ReturnType<typeof insertSet>>;
    session = await openApp({
      setup: async (core) => {
        fixture = await insertSet(core, {
          title: "Two passages",
          kind: "reading",
          origin: "shared",
          passages: [
            { body: "<p>Rivers carry water to the sea.</p>", questions: [mcq("A")] },
            { body: "<p>Glaciers move slowly downhill.</p>", questions: [mcq("B")] },
          ],
        });
      },
    });
    const { page, core } = session;
    await openSet(page, "Two passages");
    await chooseOption(page, fixture.questions[0], "B");
    await page.locator(".passage-tabs .tab", { hasText: "Passage 2" }).click();
    await eventually(() => page.locator(".passage-text").innerText()).toBe("Glaciers move slowly downhill.");

    // Select "Glaciers" and highlight it with a note.
    await page.evaluate(() => {
      const text = document.querySelector(".passage-text p")!.firstChild!;
      const range = document.createRange();
      range.setStart(text, 0);
      range.setEnd(text, 8);
      const selection = window.getSelection()!;
      selection.removeAllRanges();
      selection.addRange(range);
      document.querySelector(".passage-text")!.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, detail: 1 }));
    });
    await page.locator(".hl-tool button", { hasText: "메모" }).click();
    await page.locator(".hl-tool input").fill("ice");
    await page.locator(".hl-tool input").press("Enter");
    await eventually(() => page.locator(".passage-text mark.hl.noted").innerText()).toBe("Glaciers");

    await page.locator(".player-bar .back").click();
    type DraftRow = { answers_json: string; marked_json: string | null; passage_idx: number };
    const draft = async () =>
      (await select<DraftRow>(core, "SELECT answers_json, marked_json, passage_idx FROM practice_draft WHERE test_id = $1", [fixture.id]))[0];
    await eventually(async () => (await draft())?.passage_idx).toBe(1);
    // An earlier save may already hold the passage; the one on leaving holds the highlight too.
    await eventually(async () => JSON.parse((await draft()).marked_json ?? "{}")[fixture.passages[1]]).toBe(
      '<p><mark class="hl noted" data-note="ice" title="ice">Glaciers</mark> move slowly downhill.</p>',
    );
    const stored = await draft();
    expect(JSON.parse(stored.answers_json)).toEqual({ [fixture.questions[0]]: "B" });

    await openSet(page, "Two passages");
    await eventually(() => page.locator(".resume-prompt").innerText()).toContain("1/2문항 답함");
    await page.getByText("이어 풀기", { exact: true }).click();
    await eventually(() => page.locator(".passage-tabs .tab.on").innerText()).toBe("Passage 2");
    const mark = page.locator(".passage-text mark.hl.noted");
    expect(await mark.innerText()).toBe("Glaciers");
    expect(await mark.getAttribute("title")).toBe("ice");
    await page.locator(".passage-tabs .tab", { hasText: "Passage 1" }).click();
    await eventually(() => page.locator(`#q-${fixture.questions[0]} .choice.on`).innerText()).toContain("B");
  });

  it("shows stored highlight HTML only as text, paragraphs and highlight marks", async () => {
    let fixture!: Awaited<ReturnType<typeof insertSet>>;
    session = await openApp({
      setup: async (core) => {
        fixture = await insertSet(core, {
          title: "Tampered draft",
          kind: "reading",
          origin: "shared",
          passages: [{ body: "<p>Alpha beta gamma.</p>", questions: [mcq("A")] }],
        });
        const marked =
          '<p>Alpha <img src="x" onerror="window.__pwned=1"><mark class="hl noted evil" data-note="n" title="n" ' +
          'onclick="window.__pwned=2" style="color:red">beta</mark> <b onmouseover="window.__pwned=3">gamma</b>.</p>';
        await sql(
          core,
          "INSERT INTO practice_draft (test_id, answers_json, flagged_json, marked_json, passage_idx, elapsed_sec) VALUES ($1, '{}', '[]', $2, 0, 30)",
          [fixture.id, JSON.stringify({ [fixture.passages[0]]: marked })],
        );
      },
    });
    const { page } = session;
    await openSet(page, "Tampered draft");
    await page.getByText("이어 풀기", { exact: true }).click();
    const text = page.locator(".passage-text");
    await eventually(() => text.innerText()).toBe("Alpha beta gamma.");
    expect(await text.innerHTML()).toBe('<p>Alpha <mark class="hl noted" data-note="n" title="n">beta</mark> gamma.</p>');
    expect(await page.evaluate(() => (globalThis as any).__pwned)).toBeUndefined();
  });

  it("keeps the keys typed in a blank around a press of '임시저장', and a test left at once comes back with every letter", async () => {
    let reading!: Awaited<ReturnType<typeof insertSet>>;
    session = await openApp({
      setup: async (core) => {
        reading = await insertSet(core, {
          title: "Blanks typed through a save",
          kind: "reading",
          origin: "shared",
          passages: [{ body: "<p>The ri[[1]] was wi[[2]].</p>", type: "cword", questions: [{ prompt: "ri", answer: ["ver"] }, { prompt: "wi", answer: ["de"] }] }],
        });
      },
    });
    const { page, core } = session;
    await openSet(page, "Blanks typed through a save");
    const [first] = reading.questions;
    const blank = page.locator(`#q-${first} input`);
    const stored = async () =>
      JSON.parse((await select<{ answers_json: string }>(core, "SELECT answers_json FROM practice_draft WHERE test_id = $1", [reading.id]))[0]?.answers_json ?? "{}");
    await blank.click();
    await page.keyboard.type("ve");
    await page.locator(".player-bar .save-btn").click();
    await page.keyboard.type("ry");
    // The keys after the press make its notice untrue, so the draft itself is waited for.
    await eventually(async () => (await stored())[first]).toMatch(/^ve(ry)?$/);
    // The press stored what the blank showed; the keys after it went on into the same blank.
    expect(await blank.inputValue()).toBe("very");
    expect((await stored())[first]).toMatch(/^ve(ry)?$/);
    await page.locator(".player-bar .back").click();
    await eventually(async () => (await stored())[first]).toBe("very");
    await openSet(page, "Blanks typed through a save");
    await page.getByRole("button", { name: /이어 풀기/ }).click();
    expect(await blank.inputValue()).toBe("very");
  });

  it("takes Complete the Words and Build a Sentence answers and marks them after submission", async () => {
    let reading!: Awaited<ReturnType<typeof insertSet>>;
    let writing!: Awaited<ReturnType<typeof insertSet>>;
    session = await openApp({
      setup: async (core) => {
        reading = await insertSet(core, {
          title: "Missing letters",
          kind: "reading",
          origin: "shared",
          passages: [
            {
              body: "<p>The ri[[1]] was wide and it di[[2]] not stop.</p>",
              type: "cword",
              questions: [
                { prompt: "ri", answer: ["ver"] },
                { prompt: "di", answer: ["dn’t"] },
              ],
            },
          ],
        });
        writing = await insertSet(core, {
          title: "Sentence set",
          kind: "writing",
          origin: "shared",
          passages: [
            {
              body: "",
              type: "build",
              questions: [
                {
                  prompt: "Where did you go?",
                  options: [
                    { key: "1", text: "the library" },
                    { key: "2", text: "went to" },
                    { key: "3", text: "I" },
                  ],
                  answer: ["I went to the library."],
                },
              ],
            },
          ],
        });
      },
    });
    const { page } = session;
    await openSet(page, "Missing letters");
    const [first, second] = reading.questions;
    const blank = (id: number) => page.locator(`#q-${id} input`);
    expect(await blank(first).getAttribute("placeholder")).toBe("___");
    await blank(first).click();
    // Letters then Space move on to the next blank without typing a space.
    await page.keyboard.type("VER ");
    await page.keyboard.type("dn't");
    await eventually(() => blank(first).inputValue()).toBe("VER");
    await eventually(() => blank(second).inputValue()).toBe("dn't");
    await page.locator(".submit-btn").click();
    await page.locator(".result-banner").waitFor();
    // A straight apostrophe does not match the curly one of the key.
    expect(await page.locator(".result-score").innerText()).toBe("1/2");
    expect(await blank(first).getAttribute("class")).toContain("correct");
    expect(await blank(second).getAttribute("class")).toContain("wrong");
    expect(await page.locator(`#q-${second} .cword-key`).innerText()).toBe("dn’t");

    await page.locator(".player-bar .back").click();
    await openSet(page, "Sentence set");
    const [question] = writing.questions;
    const bank = page.locator(`#q-${question} .build-bank .chip`);
    await bank.filter({ hasText: /^I$/ }).click();
    await bank.filter({ hasText: "went to" }).click();
    await bank.filter({ hasText: "the library" }).click();
    await eventually(() => page.locator(`#q-${question} .build-slots`).innerText()).toMatch(/^I\s*went to\s*the library\s*\.$/);
    // Removing the first chip moves the others forward.
    const placed = page.locator(`#q-${question} .build-slots .chip`);
    await placed.first().click();
    await eventually(() => placed.first().innerText()).toBe("Went to");
    // Placed again, it goes to the end.
    await bank.filter({ hasText: /^I$/ }).click();
    await eventually(() => placed.count()).toBe(3);
    expect(await placed.first().innerText()).toBe("Went to");
    await page.locator(".submit-btn").click();
    await page.locator(".result-banner").waitFor();
    expect(await page.locator(".result-score").innerText()).toBe("0/1");
    expect(await page.locator(`#q-${question} .q-key`).innerText()).toBe("정답: I went to the library.");
  });

  it("routing out of an over-time first stage starts the second stage's clock; an over-time second stage waits", async () => {
    let fixture!: Awaited<ReturnType<typeof insertSet>>;
    let later!: Awaited<ReturnType<typeof insertSet>>;
    const storeDraft = (core: Headless, id: number, answers: Record<string, string>, elapsed: number) =>
      sql(
        core,
        "INSERT INTO practice_draft (test_id, answers_json, flagged_json, marked_json, passage_idx, elapsed_sec) VALUES ($1, $2, '[]', NULL, 0, $3)",
        [id, JSON.stringify(answers), elapsed],
      );
    session = await openApp({
      setup: async (core) => {
        fixture = await insertSet(core, adaptiveReading("Over time in stage 1"));
        later = await insertSet(core, adaptiveReading("Over time in stage 2"));
        await storeDraft(core, fixture.id, { [fixture.questions[0]]: "A" }, 730);
        await storeDraft(core, later.id, { "0": JSON.stringify({ path: "lower", routerSec: 600 }) }, 600 + 545);
      },
    });
    const { page, core } = session;
    const t0 = new Date("2026-03-02T09:00:00Z").getTime();
    await page.clock.install({ time: t0 });
    await page.reload();
    await page.clock.pauseAt(t0 + 60_000);

    await openSet(page, "Over time in stage 1");
    await eventually(() => page.locator(".resume-prompt").innerText()).toContain("1/10문항 답함 · 제한 시간 끝남 · ");
    await page.getByText("이어 풀기", { exact: true }).click();
    await eventually(() => page.locator(".confirm").innerText()).toContain("1단계를 마치면 채점해 2단계로 넘어가고");
    await runSeconds(page, 5);
    await expectTimer(page, "00:00");
    await page.getByText("2단계로 넘어가기").click();
    await eventually(() => page.locator(".module-chip").innerText()).toBe("2단계 하위");
    await expectTimer(page, "09:00");
    await runSeconds(page, 5);
    await expectTimer(page, "08:55");

    await page.locator(".player-bar .back").click();
    await openSet(page, "Over time in stage 2");
    await page.getByText("이어 풀기", { exact: true }).click();
    await eventually(() => page.locator(".confirm").innerText()).toContain("제한 시간이 끝난 풀이입니다. 답을 확인한 뒤 제출해 주십시오.");
    await runSeconds(page, 30);
    expect(await page.locator(".result-banner").count()).toBe(0);
    expect(await select(core, "SELECT id FROM attempt WHERE test_id = $1", [later.id])).toEqual([]);
  });

  it("deletes an unreadable draft and starts fresh with a notice", async () => {
    let fixture!: Awaited<ReturnType<typeof insertSet>>;
    session = await openApp({
      setup: async (core) => {
        fixture = await insertSet(core, {
          title: "Broken draft",
          kind: "reading",
          origin: "shared",
          passages: [{ body: "<p>Text.</p>", questions: [mcq("A")] }],
        });
        await sql(core, "INSERT INTO practice_draft (test_id, answers_json) VALUES ($1, 'null')", [fixture.id]);
      },
    });
    const { page, core } = session;
    await openSet(page, "Broken draft");
    await eventually(() => page.locator(".player-error").innerText())
      .toBe("임시저장한 풀이를 읽지 못했습니다 (형식이 맞지 않습니다) · 처음부터 시작합니다 (읽지 못한 임시저장은 지웠습니다).");
    await eventually(async () => (await select(core, "SELECT 1 FROM practice_draft")).length).toBe(0);
    await expectTimer(page, "03:00");
  });
});

/** How the bar's items sit: whether the controls share one line, whether every control and
 * passage tab stays inside the window, and the height of the controls' line. The tabs take a row of their own. */
async function barLayout(page: Page) {
  return page.evaluate(() => {
    const bar = document.querySelector(".player-bar")!;
    const controls = Array.from(bar.children).filter((el) => !el.classList.contains("passage-tabs"));
    const rects = (els: Element[]) => els.map((el) => el.getBoundingClientRect()).filter((r) => r.width > 0);
    const line = rects(controls);
    const centres = line.map((r) => r.top + r.height / 2);
    const tabs = rects(Array.from(bar.querySelectorAll(".passage-tabs .tab")));
    return {
      oneLine: Math.max(...centres) - Math.min(...centres) < 1,
      inside: [...line, ...tabs].every((r) => r.right <= window.innerWidth),
      height: Math.max(...line.map((r) => r.bottom)) - Math.min(...line.map((r) => r.top)),
    };
  });
}

describe("test player layout at 1100 × 700", () => {
  it("keeps the toolbar on one line before and after submission, with the print menu over the page", async () => {
    session = await openApp({
      viewport: { width: 1100, height: 700 },
      setup: async (core) => {
        const passage = (module: FixturePassage["module"], count: number): FixturePassage => ({
          body: "<p>Text.</p>",
          module,
          questions: Array.from({ length: count }, () => mcq("A")),
        });
        await insertSet(core, {
          title: "Campus Reading Practice Set With A Long Title",
          kind: "reading",
          origin: "ai",
          passages: [
            {
              body: "<p>The word [[1]] means hard; [[2]] is one sense.</p>",
              type: "cword",
              module: "router",
              questions: [
                { prompt: "compl", answer: ["ex"] },
                { prompt: "th", answer: ["at"] },
              ],
            },
            passage("router", 3),
            passage("router", 3),
            passage("router", 2),
            passage("lower", 4),
            passage("upper", 4),
          ],
        });
      },
    });
    const { page } = session;
    await openSet(page, "Campus Reading Practice Set With A Long Title");
    await page.locator(".cword-text").waitFor();

    expect(await page.locator(".cword-instructions").innerText()).toBe("Fill in the missing letters in the paragraph.");
    await page.getByLabel("1번 빈칸").fill("ex");
    // The typed letters start where the shown start of the word ends.
    const gap = await page.evaluate(() => {
      const word = document.querySelector(".cword-word")!;
      const shown = document.createRange();
      shown.selectNodeContents(word.firstChild!);
      const input = word.querySelector("input")!;
      const style = getComputedStyle(input);
      const textStart = input.getBoundingClientRect().left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth);
      return textStart - shown.getBoundingClientRect().right;
    });
    expect(Math.abs(gap)).toBeLessThan(0.5);

    // The longest label the save button takes.
    await page.locator(".save-btn").click();
    await eventually(() => page.locator(".save-btn").innerText()).toMatch(/^임시저장됨 · \d\d:\d\d$/);
    const before = await barLayout(page);
    expect(before).toMatchObject({ oneLine: true, inside: true });

    await page.locator(".submit-btn").click();
    await page.getByText("2단계로 넘어가기").click();
    await page.locator(".submit-btn").click();
    await page.getByText("그대로 제출").click();
    await page.locator(".result-banner").waitFor();

    const printButton = page.getByRole("button", { name: "인쇄" });
    // The page draws the tooltip after a delay, above the button, where the menu never opens.
    await printButton.hover();
    const tip = page.locator(".page-tip");
    await eventually(() => tip.textContent()).toBe("인쇄");
    const tipBox = (await tip.boundingBox())!;
    expect(tipBox.y + tipBox.height).toBeLessThanOrEqual((await printButton.boundingBox())!.y);
    expect(await printButton.getAttribute("title")).toBeNull();
    await printButton.click();
    const items = page.getByRole("menuitem");
    await eventually(() => items.count()).toBe(4);
    await eventually(() => tip.count()).toBe(0);
    // The button's tooltip stays away while its menu is shown, also when the pointer comes back to it.
    await items.first().hover();
    await printButton.hover();
    await eventually(() => printButton.getAttribute("data-tip")).toBeNull();
    await new Promise((r) => setTimeout(r, 1500));
    expect(await tip.count()).toBe(0);
    // Moving down from the button onto the list keeps the menu open.
    await items.last().hover();
    await eventually(() => items.count()).toBe(4);
    expect(await barLayout(page)).toEqual({ ...before, height: before.height });
    const button = await page.getByRole("button", { name: "인쇄" }).boundingBox();
    const menu = await page.locator(".print-menu-list").boundingBox();
    expect(menu!.y).toBeGreaterThanOrEqual(button!.y + button!.height);
    const retry = page.locator(".retry-btn");
    expect(await retry.innerText()).toBe("다시 풀기");
    expect(await retry.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
  });

  it("ends a framed reply with the frame's own full stop only", async () => {
    session = await openApp({
      viewport: { width: 1100, height: 700 },
      setup: async (core) => {
        await insertSet(core, {
          title: "Framed reply",
          kind: "writing",
          origin: "ai",
          passages: [
            {
              body: "",
              type: "build",
              questions: [
                {
                  prompt: "What did you think of the lecture?",
                  options: [
                    { key: "1", text: "the lecture" },
                    { key: "2", text: "really interesting" },
                  ],
                  answer: ["I thought the lecture was really interesting."],
                  frame: "I thought ___ was ___.",
                },
              ],
            },
          ],
        });
      },
    });
    const { page } = session;
    await openSet(page, "Framed reply");
    const bank = page.locator(".build-bank .chip");
    await bank.filter({ hasText: "the lecture" }).click();
    await bank.filter({ hasText: "really interesting" }).click();
    await eventually(async () => (await page.locator(".build-slots").innerText()).replace(/\s+/g, "")).toBe(
      "Ithoughtthelecturewasreallyinteresting.",
    );
  });
});
