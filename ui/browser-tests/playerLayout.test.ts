// The test player as laid out at the smallest window: one toolbar line in
// every state, the print menu drawn over the page, Complete the Words letters
// joined to the shown start of their word, and framed replies ending once.
import { afterEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openApp, type AppSession } from "./harness";
import { sqlOn, type SqlRunner } from "./librarySetup";

let session: AppSession | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
});

interface LayoutQuestion {
  prompt?: string;
  options?: { key: string; text: string }[];
  answer: string[];
  frame?: string;
}
interface LayoutPassage {
  body: string;
  type: "mcq" | "cword" | "build";
  module?: "router" | "lower" | "upper";
  questions: LayoutQuestion[];
}

async function storeSet(sql: SqlRunner, title: string, kind: string, passages: LayoutPassage[]): Promise<void> {
  const id = await sql.run(
    "INSERT INTO test (title, kind, content_hash, source_id) VALUES ($1, $2, $3, (SELECT id FROM source WHERE adapter = 'ai'))",
    [title, kind, `hash-${title}`],
  );
  let number = 1;
  for (const [ord, p] of passages.entries()) {
    const passageId = await sql.run("INSERT INTO passage (test_id, ord, body_html, module) VALUES ($1, $2, $3, $4)", [
      id,
      ord,
      p.body,
      p.module ?? null,
    ]);
    const groupId = await sql.run("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, $2)", [passageId, p.type]);
    for (const q of p.questions) {
      await sql.run(
        "INSERT INTO question (group_id, number, prompt, options_json, answer_json, frame) VALUES ($1, $2, $3, $4, $5, $6)",
        [groupId, number++, q.prompt ?? null, q.options ? JSON.stringify(q.options) : null, JSON.stringify(q.answer), q.frame ?? null],
      );
    }
  }
}

const options = ["A", "B", "C", "D"].map((key) => ({ key, text: `Option ${key}` }));
const mcqPassage = (module: LayoutPassage["module"], count: number): LayoutPassage => ({
  body: "<p>The river carried silt for centuries.</p>",
  type: "mcq",
  module,
  questions: Array.from({ length: count }, () => ({ prompt: "Why does the author mention the river?", options, answer: ["A"] })),
});

/** How the bar's items sit: whether they share one line and stay inside the window, and the bar's height. */
async function barLayout(page: Page) {
  return page.evaluate(() => {
    const bar = document.querySelector(".player-bar")!;
    const items = Array.from(bar.children).map((el) => el.getBoundingClientRect()).filter((r) => r.width > 0);
    const centres = items.map((r) => r.top + r.height / 2);
    return {
      oneLine: Math.max(...centres) - Math.min(...centres) < 1,
      inside: items.every((r) => r.right <= window.innerWidth),
      height: bar.getBoundingClientRect().height,
    };
  });
}

describe("test player layout at 1100 × 700", () => {
  it("keeps the toolbar on one line before and after submission, with the print menu over the page", async () => {
    session = await openApp({
      viewport: { width: 1100, height: 700 },
      setup: async (core) => {
        await storeSet(await sqlOn(core), "Campus Reading Practice Set With A Long Title", "reading", [
          {
            body: "<p>The word [[1]] means hard; [[2]] is one sense.</p>",
            type: "cword",
            module: "router",
            questions: [
              { prompt: "compl", answer: ["ex"] },
              { prompt: "th", answer: ["at"] },
            ],
          },
          mcqPassage("router", 3),
          mcqPassage("router", 3),
          mcqPassage("router", 2),
          mcqPassage("lower", 4),
          mcqPassage("upper", 4),
        ]);
      },
    });
    const { page } = session;
    await page.locator(".sidebar").getByText("전체 세트").click();
    await page.getByText("Campus Reading Practice Set With A Long Title", { exact: true }).click();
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
    await expect.poll(() => page.locator(".save-btn").innerText()).toMatch(/^임시저장됨 · \d\d:\d\d$/);
    const before = await barLayout(page);
    expect(before).toMatchObject({ oneLine: true, inside: true });

    await page.locator(".submit-btn").click();
    await page.getByText("2단계로 넘어가기").click();
    await page.locator(".submit-btn").click();
    await page.getByText("그대로 제출").click();
    await page.locator(".result-banner").waitFor();

    await page.getByRole("button", { name: "인쇄" }).click();
    const items = page.getByRole("menuitem");
    expect(await items.count()).toBe(4);
    // Moving down from the button onto the list keeps the menu open.
    await items.last().hover();
    await expect.poll(() => items.count()).toBe(4);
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
        await storeSet(await sqlOn(core), "Framed reply", "writing", [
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
        ]);
      },
    });
    const { page } = session;
    await page.locator(".sidebar").getByText("전체 세트").click();
    await page.getByText("Framed reply", { exact: true }).click();
    const bank = page.locator(".build-bank .chip");
    await bank.filter({ hasText: "the lecture" }).click();
    await bank.filter({ hasText: "really interesting" }).click();
    const reply = (await page.locator(".build-slots").innerText()).replace(/\s+/g, "");
    expect(reply).toBe("Ithoughtthelecturewasreallyinteresting.");
  });
});
