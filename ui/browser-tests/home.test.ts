// The home page, the start screen of the built page, in headless Chromium with
// local time on the far side of the date line, against quarrow-headless.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { openApp, type AppSession } from "./harness";
import { sqlOn, type SqlRunner } from "./librarySetup";

const timezoneId = "Pacific/Kiritimati";
let session: AppSession | undefined;
/** Page files that failed to load; the browser's own favicon request is not the page's. */
let missing: string[] = [];

afterEach(async () => {
  const errors = session ? [...missing, ...session.consoleErrors.filter((e) => !e.startsWith("Failed to load resource"))] : [];
  await session?.close();
  session = undefined;
  expect(errors).toEqual([]);
});

/** The local date in the test's time zone, `offsetDays` away, as YYYY-MM-DD. */
function localDate(offsetDays = 0): string {
  const today = new Intl.DateTimeFormat("en-CA", { timeZone: timezoneId, year: "numeric", month: "2-digit", day: "2-digit" }).format(new Date());
  const moment = new Date(`${today}T00:00:00Z`);
  moment.setUTCDate(moment.getUTCDate() + offsetDays);
  return moment.toISOString().slice(0, 10);
}

async function openHome(
  setup?: (sql: SqlRunner) => Promise<void>,
  viewport?: { width: number; height: number },
): Promise<{ page: Page; sql: SqlRunner }> {
  let sql: SqlRunner | undefined;
  missing = [];
  session = await openApp({
    timezoneId,
    viewport,
    beforeLoad: async (page) => {
      page.on("response", (r) => {
        if (r.status() >= 400 && new URL(r.url()).pathname !== "/favicon.ico") missing.push(`${r.status()} ${r.url()}`);
      });
    },
    setup: async (core) => {
      sql = await sqlOn(core);
      await setup?.(sql);
    },
  });
  await session.page.locator(".home .hero").waitFor();
  return { page: session.page, sql: sql! };
}

async function tiles(page: Page): Promise<string[]> {
  return page.locator(".home-tile").evaluateAll((ts) => ts.map((t) => (t as HTMLElement).innerText.replace(/\s+/g, " ").trim()));
}

const chips = (page: Page) => page.locator(".hero-chips .chip").allTextContents();

describe("home page", () => {
  it("opens on an empty database with dashes and empty texts", async () => {
    const { page } = await openHome();
    await expect.poll(() => tiles(page)).toEqual([
      "최근 평균 Band — 최근 5회",
      "오늘 복습할 것 0 복습할 것이 없습니다",
      "이번 주 학습 시간 0분 최근 7일",
    ]);
    await expect.poll(() => page.locator(".home-resume").innerText()).toContain("아직 푼 시험이 없습니다.");
    await expect.poll(() => chips(page)).toEqual(["시험 날짜·목표 정하기"]);
    const date = new Intl.DateTimeFormat("ko-KR", { timeZone: timezoneId, month: "long", day: "numeric", weekday: "long" }).format(new Date());
    expect(await page.locator(".hero-date").textContent()).toBe(date);
    expect(await page.locator(".hero h1").textContent()).toMatch(/^(늦은 시간까지 수고 많으십니다|좋은 아침입니다|좋은 오후입니다|좋은 저녁입니다)$/);
    expect(await page.locator("body").innerText()).not.toMatch(/NaN|undefined|Infinity/);
  });

  it.each([
    [1100, 700],
    [1600, 1000],
  ])("shows the built-in picture with its credit at %i × %i, and uses the width of the window", async (width, height) => {
    const { page } = await openHome(undefined, { width, height });
    const hero = page.locator(".home .hero");
    await expect.poll(() => hero.getAttribute("class")).toBe("hero with-photo");
    expect(await hero.evaluate((h) => getComputedStyle(h).backgroundImage)).toMatch(/^url\(".*\/assets\/library-[^"]*\.svg"\)$/);
    const credit = hero.locator(".photo-credit");
    expect(await credit.textContent()).toBe("Library · Photo by lintaVARNO 개발진 / lintaVARNO");
    // The credit sits in the hero's corner, clear of the chips.
    const heroBox = (await hero.boundingBox())!;
    const creditBox = (await credit.boundingBox())!;
    expect(creditBox.x + creditBox.width).toBeLessThanOrEqual(heroBox.x + heroBox.width);
    expect(creditBox.y + creditBox.height).toBeLessThanOrEqual(heroBox.y + heroBox.height);
    const chips = await page.locator(".hero-chips .chip").evaluateAll((cs) => cs.map((c) => c.getBoundingClientRect().toJSON() as DOMRect));
    for (const chip of chips) {
      const apart = chip.right <= creditBox.x || creditBox.x + creditBox.width <= chip.left || chip.bottom <= creditBox.y || creditBox.y + creditBox.height <= chip.top;
      expect(apart).toBe(true);
    }
    // No wide empty strip beside the content at any width.
    const gap = await page.evaluate(() => {
      const main = document.querySelector(".main")!.getBoundingClientRect();
      const content = document.querySelector(".content.home")!.getBoundingClientRect();
      return main.right - content.right;
    });
    expect(gap).toBeLessThan(120);
    await page.screenshot({ path: `/tmp/home-photo-${width}.png` });
  });

  it("shows the learner's own picture without a credit, and no picture while pictures are off", async () => {
    const own = "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=";
    const { page } = await openHome(async (sql) => {
      await sql.run("INSERT INTO app_setting (key, value) VALUES ('home_photo', $1)", [own]);
    });
    const hero = page.locator(".home .hero");
    await expect.poll(() => hero.evaluate((h) => getComputedStyle(h).backgroundImage)).toBe(`url("${own}")`);
    expect(await hero.getAttribute("class")).toBe("hero with-photo");
    expect(await hero.locator(".photo-credit").count()).toBe(0);

    await page.evaluate(() => localStorage.setItem("quarrow.prefs", JSON.stringify({ showPhotos: false })));
    await page.reload();
    await page.locator(".home .hero .hero-date").waitFor();
    expect(await page.locator(".home .hero").getAttribute("class")).toBe("hero");
    expect(await page.locator(".photo-credit").count()).toBe(0);
  });

  it("fills the tiles, the goal chips and the recent sets, and writes and deletes the goal", async () => {
    const ids: Record<string, number> = {};
    const { page, sql } = await openHome(async (sql) => {
      ids.reading = await sql.run("INSERT INTO test (title, kind) VALUES ('Volcanoes', 'reading')");
      ids.writing = await sql.run("INSERT INTO test (title, kind) VALUES ('Essay', 'writing')");
      const task = await sql.run("INSERT INTO passage (test_id, ord, body_html) VALUES ($1, 0, 'x')", [ids.writing]);
      await sql.run("INSERT INTO attempt (test_id, started_at, duration_sec, band) VALUES ($1, datetime('now', '-2 days'), 900, 4)", [ids.reading]);
      await sql.run("INSERT INTO attempt (test_id, started_at, duration_sec, band) VALUES ($1, datetime('now', '-30 days'), 900, 4.4)", [ids.reading]);
      await sql.run("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec, created_at) VALUES ($1, 'e', 1, 600, datetime('now', '-26 hours'))", [task]);
      await sql.run("INSERT INTO vocab_word (word, review_due) VALUES ('erupt', datetime('now', '-1 hour')), ('magma', datetime('now', '-1 day')), ('later', datetime('now', '+2 days'))");
      await sql.run("INSERT INTO app_setting (key, value) VALUES ('exam_date', $1), ('target_band', '4.0')", [localDate()]);
    });
    await expect.poll(() => tiles(page)).toEqual([
      "최근 평균 Band 4.2 목표에 도달했습니다",
      "오늘 복습할 것 2 오답 0문항 · 단어 2개",
      "이번 주 학습 시간 25분 최근 7일",
    ]);
    await expect.poll(() => chips(page)).toEqual(["오늘이 시험일입니다", "목표 Band 4.0", "목표 바꾸기"]);
    const recent = () => page.locator(".recent-row").evaluateAll((rs) => rs.map((r) => (r as HTMLElement).innerText.replace(/\s+/g, " ").trim()));
    await expect.poll(recent).toEqual(["Essay Writing · 어제", "Volcanoes Reading · 2일 전"]);

    const form = page.locator(".goal-form");
    /** Opens the goal form, enters a date and a target, and presses `button`. */
    const editGoal = async (date: string, target: string, button: "저장" | "취소") => {
      await page.getByRole("button", { name: "목표 바꾸기" }).click();
      await form.locator("input[type=date]").fill(date);
      await form.locator(".dropdown-btn").click();
      await form.locator(".dropdown-item", { hasText: target }).click();
      await form.getByRole("button", { name: button }).click();
    };
    await page.getByRole("button", { name: "목표 바꾸기" }).click();
    await expect.poll(() => form.locator("input[type=date]").inputValue()).toBe(localDate());
    await page.getByRole("button", { name: "목표 바꾸기" }).click();
    await expect.poll(() => form.count()).toBe(0);
    await editGoal(localDate(-3), "정하지 않음", "저장");
    await expect.poll(() => chips(page)).toEqual(["시험 후 3일", "목표 바꾸기"]);
    expect(await form.count()).toBe(0);
    const settings = () => sql.select<{ key: string; value: string }>("SELECT key, value FROM app_setting WHERE key IN ('exam_date', 'target_band') ORDER BY key");
    await expect.poll(() => settings()).toEqual([{ key: "exam_date", value: localDate(-3) }]);

    await editGoal("", "3.5", "취소");
    await expect.poll(() => form.count()).toBe(0);
    expect(await settings()).toEqual([{ key: "exam_date", value: localDate(-3) }]);

    await editGoal("", "3.5", "저장");
    await expect.poll(() => chips(page)).toEqual(["목표 Band 3.5", "목표 바꾸기"]);
    await expect.poll(() => settings()).toEqual([{ key: "target_band", value: "3.5" }]);
    await expect.poll(() => tiles(page)).toContain("최근 평균 Band 4.2 목표에 도달했습니다");
  });

  it("opens a set, a section and the records page through the root", async () => {
    const { page } = await openHome(async (sql) => {
      const id = await sql.run("INSERT INTO test (title, kind) VALUES ('Campus Talk', 'listening')");
      const passage = await sql.run("INSERT INTO passage (test_id, ord, body_html) VALUES ($1, 0, 'x')", [id]);
      const group = await sql.run("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, 'mcq')", [passage]);
      const question = await sql.run("INSERT INTO question (group_id, number, answer_json) VALUES ($1, 1, '[\"A\"]')", [group]);
      const attempt = await sql.run("INSERT INTO attempt (test_id, duration_sec) VALUES ($1, 60)", [id]);
      await sql.run("INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES ($1, $2, 'B', 0)", [attempt, question]);
      await sql.run("INSERT INTO vocab_word (word, review_due) VALUES ('erupt', datetime('now', '-1 hour'))");
    });
    await page.locator(".section-button", { hasText: "Speaking" }).click();
    await expect.poll(() => page.locator(".sidebar .nav-item.active").textContent()).toBe("Speaking");
    await page.locator(".sidebar .nav-item", { hasText: "홈" }).click();
    await page.locator(".recent-row", { hasText: "Campus Talk" }).click();
    await expect.poll(() => page.locator(".home").count()).toBe(0);
    await expect.poll(() => page.locator(".main").innerText()).toContain("Campus Talk");
    await page.locator(".sidebar .nav-item", { hasText: "홈" }).click();
    await expect.poll(() => tiles(page)).toContain("오늘 복습할 것 2 오답 1문항 · 단어 1개");
    await page.locator(".review-tile").click();
    await expect.poll(() => page.locator(".sidebar .nav-item.active").textContent()).toBe("학습 기록");
  });
});
