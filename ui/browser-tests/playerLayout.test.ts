// The players' layout with the built-in samples at the smallest window and a
// large one: every passage tab in reach, titles whole while there is room,
// toolbars that wrap between their buttons and never inside one, and an opened
// entry's feedback at a readable width. With QUARROW_SCREENSHOTS set to a
// folder, each screen is also saved there as a picture.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openApp, type AppSession } from "./harness";
import { sqlOn, type SqlRunner } from "./librarySetup";

let session: AppSession;
let page: Page;
let sql: SqlRunner;

const sizes = [
  { width: 1100, height: 700 },
  { width: 1280, height: 800 },
  { width: 1600, height: 1000 },
];

const feedback = {
  overall: 4,
  summary: "요구 사항 세 가지를 모두 다루었고 문단 구성이 분명합니다. 다만 마지막 요청이 짧습니다.",
  criteria: [
    { name: "Task fulfilment", band: 4, comment: "세 가지 요구를 모두 썼지만 두 번째 요구의 이유가 한 문장뿐이라 조금 더 구체적으로 쓰면 좋습니다." },
    { name: "Language use", band: 4, comment: "문장 구조가 다양하고 어휘가 정확합니다." },
  ],
  strengths: ["정중한 어조", "명확한 요청"],
  improvements: ["이유를 예와 함께 한 문장 더 쓰기"],
  corrections: [{ original: "I am writing for ask", suggestion: "I am writing to ask", note: "목적을 나타내는 to 부정사" }],
};

beforeAll(async () => {
  session = await openApp({ samples: true, viewport: sizes[0] });
  page = session.page;
  sql = await sqlOn(session.core);
  const installed = async () => (await sql.select<{ value: string }>("SELECT value FROM app_setting WHERE key = 'samples_installed'"))[0]?.value;
  for (const end = Date.now() + 90_000; (await installed()) !== "2"; ) {
    if (Date.now() > end) throw new Error("the samples were not installed");
    await new Promise((r) => setTimeout(r, 250));
  }
  const [writing] = await sql.select<{ id: number }>(
    "SELECT p.id FROM passage p JOIN test t ON t.id = p.test_id WHERE t.title LIKE '샘플 · Writing 2:%' ORDER BY p.ord LIMIT 1",
  );
  const entry = await sql.run(
    "INSERT INTO practice_entry (passage_id, body, word_count, duration_sec) VALUES ($1, $2, 12, 300)",
    [writing.id, "Dear Ms. Lee, I am writing for ask about the library hours."],
  );
  await sql.run("INSERT INTO ai_feedback (entry_id, provider, model, feedback_json, band) VALUES ($1, 'claude-cli', 'claude-test', $2, 4)", [
    entry,
    JSON.stringify(feedback),
  ]);
  // A recording in the Speaking set's past entries, so that its player shows in the entries.
  const [speaking] = await sql.select<{ id: number; audio: string }>(
    "SELECT p.id, p.audio FROM passage p JOIN test t ON t.id = p.test_id WHERE t.title LIKE '샘플 · Speaking 1:%' ORDER BY p.ord LIMIT 1",
  );
  await sql.run("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec, audio) VALUES ($1, 'Campus tour.', 2, 3, $2)", [
    speaking.id,
    speaking.audio,
  ]);
}, 150_000);

afterAll(async () => {
  await session?.close();
});

async function openSample(prefix: string): Promise<void> {
  await page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).first().click();
  await page.locator(".set-row", { hasText: prefix }).first().click();
  await page.locator(".practice .player-bar").waitFor();
}

async function leave(): Promise<void> {
  await page.locator(".player-bar .back").click();
  await page.locator(".set-row").first().waitFor();
}

async function screenshot(name: string): Promise<void> {
  const folder = process.env.QUARROW_SCREENSHOTS;
  if (folder) await page.screenshot({ path: join(folder, `${name}.png`) });
}

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** The bar's layout: its controls and tabs, whether anything is cut, and the title's room. */
function barFacts(page: Page) {
  return page.evaluate(() => {
    const box = (el: Element): Box => {
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    };
    const bar = document.querySelector(".player-bar")!;
    const title = document.querySelector(".player-title")!;
    const tabs = Array.from(document.querySelectorAll(".passage-tabs .tab"));
    const hint = document.querySelector(".player-bar .task-hint");
    return {
      bar: box(bar),
      barOverflows: bar.scrollWidth > bar.clientWidth,
      tabs: tabs.map(box),
      tabsCut: tabs.some((t) => t.scrollWidth > t.clientWidth),
      hint: hint ? box(hint) : null,
      titleCut: title.scrollWidth > title.clientWidth,
      titleWidth: title.getBoundingClientRect().width,
      windowWidth: window.innerWidth,
    };
  });
}

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** Buttons of the audio toolbars that break inside their label or stick out of the toolbar. */
function audioToolbarFaults(page: Page) {
  return page.evaluate(() => {
    const faults: string[] = [];
    for (const toolbar of Array.from(document.querySelectorAll(".audio-player .toolbar"))) {
      const bar = toolbar.getBoundingClientRect();
      if (toolbar.scrollWidth > toolbar.clientWidth) faults.push("toolbar scrolls");
      for (const button of Array.from(toolbar.querySelectorAll("button"))) {
        const r = button.getBoundingClientRect();
        const label = button.textContent!.trim();
        const lineHeight = parseFloat(getComputedStyle(button).lineHeight) || 18;
        if (r.height > 2 * lineHeight) faults.push(`${label} wraps`);
        if (button.scrollWidth > button.clientWidth) faults.push(`${label} is cut`);
        if (r.right > bar.right + 0.5 || r.left < bar.left - 0.5) faults.push(`${label} sticks out`);
      }
    }
    return faults;
  });
}

describe("player layout at 1100, 1280 and 1600 pixels", { timeout: 120_000 }, () => {
  it.each(sizes)("the Speaking player keeps every task tab in reach at $width × $height", async (size) => {
    await page.setViewportSize(size);
    await openSample("샘플 · Speaking 1");
    await page.locator(".entry-row").first().click();
    await expect.poll(() => page.locator(".audio-player .toolbar").count()).toBe(2);
    const facts = await barFacts(page);
    expect(facts.tabs).toHaveLength(11);
    expect(facts.barOverflows).toBe(false);
    expect(facts.tabsCut).toBe(false);
    for (const tab of facts.tabs) {
      expect(tab.right).toBeLessThanOrEqual(facts.bar.right);
      expect(tab.bottom).toBeLessThanOrEqual(facts.bar.bottom);
      expect(overlaps(tab, facts.hint!)).toBe(false);
    }
    expect(await audioToolbarFaults(page)).toEqual([]);
    if (size.width >= 1280) expect(facts.titleCut).toBe(false);
    await screenshot(`speaking-${size.width}`);
    // A tab's tooltip shows above the tabs, clear of the task's title below them.
    await page.locator(".passage-tabs .tab").nth(1).hover();
    const tip = page.locator(".page-tip");
    await expect.poll(() => tip.count()).toBe(1);
    const tipBox = (await tip.boundingBox())!;
    const tabBox = (await page.locator(".passage-tabs .tab").nth(1).boundingBox())!;
    const taskTitle = (await page.locator(".passage-title").first().boundingBox())!;
    expect(tipBox.y + tipBox.height).toBeLessThanOrEqual(tabBox.y);
    expect(tipBox.y + tipBox.height).toBeLessThanOrEqual(taskTitle.y);
    await screenshot(`speaking-tab-tip-${size.width}`);
    // The last tab is reachable with a click.
    await page.locator(".passage-tabs .tab").last().click();
    await expect.poll(() => page.locator(".passage-tabs .tab").last().getAttribute("aria-selected")).toBe("true");
    await leave();
  });

  it.each(sizes)("the Listening player shows its title and whole audio buttons at $width × $height", async (size) => {
    await page.setViewportSize(size);
    await openSample("샘플 · Listening");
    await page.locator(".audio-player .toolbar").first().waitFor();
    const facts = await barFacts(page);
    expect(facts.barOverflows).toBe(false);
    expect(facts.titleCut).toBe(false);
    expect(await audioToolbarFaults(page)).toEqual([]);
    // The player's own controls know the clip's length and its seek bar works before any play.
    await expect.poll(() => page.locator(".audio-player .audio-length").first().textContent()).toMatch(/^\d+:\d\d$/);
    expect(await page.locator(".audio-player .audio-seek").first().isEnabled()).toBe(true);
    const controls = await page.locator(".audio-player .audio-controls").first().boundingBox();
    const column = await page.locator(".passage-col").first().boundingBox();
    expect(controls!.x + controls!.width).toBeLessThanOrEqual(column!.x + column!.width + 0.5);
    await screenshot(`listening-${size.width}`);
    await leave();
  });

  it.each(sizes)("the Build a Sentence cards fit their column, clear of its scroll bar, at $width × $height", async (size) => {
    await page.setViewportSize(size);
    await openSample("샘플 · Writing: Build a Sentence");
    await page.locator(".build").first().waitFor();
    const faults = await page.evaluate(() => {
      const column = document.querySelector(".question-col")!;
      const c = column.getBoundingClientRect();
      // A scroll bar that takes room lies right of the client area; one drawn over the
      // column (overlay, up to 12 px) covers the client area's right edge.
      const right = c.left + column.clientLeft + column.clientWidth - 12;
      return Array.from(column.querySelectorAll(".question"))
        .map((card, i) => ({ i, overhang: card.getBoundingClientRect().right - right }))
        .filter((f) => f.overhang > 0.5);
    });
    expect(faults).toEqual([]);
    await screenshot(`build-${size.width}`);
    await leave();
  });

  it.each(sizes)("the Writing player gives an opened entry's feedback room at $width × $height", async (size) => {
    await page.setViewportSize(size);
    await openSample("샘플 · Writing 2");
    const facts = await barFacts(page);
    if (size.width >= 1280) expect(facts.titleCut).toBe(false);
    await page.locator(".entry-row").first().click();
    const view = page.locator(".feedback-view");
    await view.waitFor();
    const layout = await page.evaluate(() => {
      const main = document.querySelector(".main")!.getBoundingClientRect();
      const feedbackView = document.querySelector(".feedback-view")!.getBoundingClientRect();
      const toolbar = Array.from(document.querySelectorAll(".task-toolbar > *")).map((el) => el.getBoundingClientRect());
      const centres = toolbar.filter((r) => r.width > 0).map((r) => r.top + r.height / 2);
      return { share: feedbackView.width / main.width, toolbarOneLine: Math.max(...centres) - Math.min(...centres) < 1 };
    });
    expect(layout.share).toBeGreaterThan(0.4);
    if (size.width >= 1280) expect(layout.toolbarOneLine).toBe(true);
    await view.scrollIntoViewIfNeeded();
    await screenshot(`writing-feedback-${size.width}`);
    await leave();
  });
});
