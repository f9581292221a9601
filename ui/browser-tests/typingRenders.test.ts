// What a typed key draws in the players, counted through React's developer
// tools hook in headless Chromium against quarrow-headless: the field typed in
// and what shows its value, never the task, the past entries, the other blanks,
// the question navigator or the hidden print sheets.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { openApp, type AppSession } from "./harness";
import { sqlOn } from "./librarySetup";
import { installRenderProbe, renders, resetRenders } from "./renderProbe";

let app: AppSession;
let page: Page;

const feedback = {
  overall: 4,
  summary: "Clear.",
  criteria: [{ name: "Language use", band: 4, comment: "Varied." }],
  strengths: ["Tone"],
  improvements: ["Linking words"],
  corrections: [{ original: "more better", suggestion: "better" }],
};

beforeAll(async () => {
  app = await openApp({
    beforeLoad: (p) => installRenderProbe(p, [".task-col", ".entries-col", ".task-answer", ".cword-word", ".qnav", ".print-sheet"]),
    setup: async (core) => {
      const sql = await sqlOn(core);
      const writing = await sql.run("INSERT INTO test (title, kind, content_hash) VALUES ('Typed Email', 'writing', 'hash-typed-email')");
      const task = await sql.run("INSERT INTO passage (test_id, ord, title, body_html) VALUES ($1, 0, 'Write an Email', '<p>Write to your professor.</p>')", [writing]);
      for (let i = 0; i < 3; i++) {
        const entry = await sql.run("INSERT INTO practice_entry (passage_id, body, word_count) VALUES ($1, 'Dear Professor, I missed it.', 5)", [task]);
        await sql.run("INSERT INTO ai_feedback (entry_id, provider, model, feedback_json, band) VALUES ($1, 'claude-cli', 'claude-test', $2, 4)", [
          entry,
          JSON.stringify(feedback),
        ]);
      }
      const reading = await sql.run("INSERT INTO test (title, kind, content_hash) VALUES ('Typed Blanks', 'reading', 'hash-typed-blanks')");
      const passage = await sql.run("INSERT INTO passage (test_id, ord, body_html) VALUES ($1, 0, '<p>The ri[[1]] was wi[[2]] and it di[[3]] not stop.</p>')", [reading]);
      const group = await sql.run("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, 'cword')", [passage]);
      for (const [n, prompt, answer] of [[1, "ri", "ver"], [2, "wi", "de"], [3, "di", "d"]] as const) {
        await sql.run("INSERT INTO question (group_id, number, prompt, answer_json) VALUES ($1, $2, $3, $4)", [group, n, prompt, JSON.stringify([answer])]);
      }
    },
  });
  page = app.page;
}, 120_000);

afterAll(async () => {
  await app?.close();
});

async function openSet(title: string): Promise<void> {
  await page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).first().click();
  await page.locator(".set-row", { hasText: title }).click();
}

it("a key in the task answer draws the answer box alone, not the task or the opened entry's feedback", async () => {
  await openSet("Typed Email");
  await page.locator(".entry .entry-row").first().click();
  await page.locator(".feedback-view").waitFor();
  await page.locator(".task-answer").click();
  // The first key starts the clock; the keys after it change the answer only.
  await page.keyboard.type("D");
  await resetRenders(page);
  const keys = "ear Professor Kim, I missed the meeting.";
  await page.keyboard.type(keys);
  expect(await page.locator(".task-answer").inputValue()).toBe("D" + keys);
  const { ".task-answer": answerBox, ...others } = await renders(page);
  expect(others).toEqual({});
  // The counter does count: the box itself is drawn on every key.
  expect(answerBox).toBeGreaterThanOrEqual(keys.length);
  await page.locator(".task-player .back").click();
  await page.locator(".set-row").first().waitFor();
});

it("a key in a blank draws that blank alone, not the other blanks, the navigator or the print sheets", async () => {
  await openSet("Typed Blanks");
  const first = page.locator(".cword-input").first();
  await first.click();
  // The first letter makes the question answered, which the navigator shows.
  await page.keyboard.type("v");
  await page.locator(".qnav-btn.answered").waitFor();
  await resetRenders(page);
  await page.keyboard.type("erbose");
  expect(await first.inputValue()).toBe("verbose");
  expect(await renders(page)).toEqual({ ".cword-word": "erbose".length });
});

/** The field's border box and the containment it has, read in the page. */
function fieldLayout(selector: string) {
  return page.locator(selector).evaluate((field: HTMLElement) => {
    const { top, width, height } = field.getBoundingClientRect();
    const tenths = (n: number) => Math.round(n * 10) / 10;
    return { top: tenths(top), width: tenths(width), height: tenths(height), contain: getComputedStyle(field).contain };
  });
}

it("a focused text field is held at its size and place as a layout boundary, and let go when the focus leaves", async () => {
  // A blank (set on the sentence's baseline, which a contained box would
  // leave: it stays as it is; the previous test left the blanks open), the
  // library search (its own width) and the answer box (stretched by its
  // column).
  const fields = [
    { selector: ".cword-input >> nth=1", open: async () => {}, text: "wi", holds: "none" },
    { selector: ".lib-search input", open: () => page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).first().click(), text: "typed", holds: "size layout" },
    { selector: ".task-answer", open: () => openSet("Typed Email"), text: "Dear Professor Kim, I missed the meeting.", holds: "size layout" },
  ];
  for (const { selector, open, text, holds } of fields) {
    await open();
    const field = page.locator(selector);
    await field.waitFor();
    const before = await fieldLayout(selector);
    expect(before.contain, selector).toBe("none");
    await field.click();
    expect(await fieldLayout(selector), selector).toEqual({ ...before, contain: holds });
    await page.keyboard.type(text);
    expect(await field.inputValue()).toContain(text);
    expect((await fieldLayout(selector)).contain, selector).toBe(holds);
    await field.blur();
    expect((await fieldLayout(selector)).contain, selector).toBe("none");
  }
});
