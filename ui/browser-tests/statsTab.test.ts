// The records page's stats tab in headless Chromium (local time on the far
// side of the date line) against quarrow-headless, mounted alone on a
// test-only page over databases written in setup.
import { existsSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { readCsvFile } from "../test-support/csvReader";
import { openApp, type AppSession } from "./harness";
import { sqlOn, type SqlRunner } from "./librarySetup";
import { buildTestPage } from "./testPage";

const pagePath = "/browser-tests/statsTabPage/index.html";
const timezoneId = "Pacific/Kiritimati";
let pageDir: string;
let session: AppSession | undefined;

beforeAll(async () => {
  pageDir = await buildTestPage(pagePath, "quarrow-stats-page-");
}, 120_000);

afterAll(() => rmSync(pageDir, { recursive: true, force: true }));

/** Closes the open page after checking that it logged no error (a CSP violation is one). */
async function closeSession(): Promise<void> {
  const errors = session?.consoleErrors ?? [];
  await session?.close();
  session = undefined;
  expect(errors).toEqual([]);
}

/** A set of one passage and one group; returns its question ids. */
async function addSet(sql: SqlRunner, title: string, kind: string, type: string, questions: number, genBand?: number) {
  const testId = await sql.run("INSERT INTO test (title, kind, source_id) VALUES ($1, $2, (SELECT id FROM source WHERE adapter = 'ai'))", [title, kind]);
  const passageId = await sql.run("INSERT INTO passage (test_id, ord, title, body_html) VALUES ($1, 0, 'Task', 'x')", [testId]);
  const groupId = await sql.run("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, $2)", [passageId, type]);
  const ids: number[] = [];
  for (let n = 1; n <= questions; n++) {
    ids.push(await sql.run("INSERT INTO question (group_id, number, prompt, answer_json) VALUES ($1, $2, $3, '[\"A\"]')", [groupId, n, `Prompt, "${n}"`]));
  }
  if (genBand !== undefined) {
    await sql.run("INSERT INTO test_gen (test_id, topic, band, provider, model, options_json) VALUES ($1, 't', $2, 'p', 'm', '{}')", [testId, genBand]);
  }
  return { testId, passageId, ids };
}

async function open(setup: (sql: SqlRunner) => Promise<void>): Promise<Page> {
  session = await openApp({
    pageDir,
    path: pagePath,
    timezoneId,
    setup: async (core) => setup(await sqlOn(core)),
  });
  return session.page;
}

async function tileTexts(page: Page): Promise<string[]> {
  await page.locator(".stat-tile").first().waitFor();
  return page.locator(".stat-tile").evaluateAll((tiles) => tiles.map((t) => (t as HTMLElement).innerText.replace(/\s+/g, " ").trim()));
}

async function circles(page: Page): Promise<{ cx: number; cy: number; r: number }[]> {
  return page.locator(".band-chart svg circle").evaluateAll((cs) =>
    cs.map((c) => ({ cx: Number(c.getAttribute("cx")), cy: Number(c.getAttribute("cy")), r: Number(c.getAttribute("r")) })),
  );
}

async function noBrokenNumbers(page: Page): Promise<void> {
  expect(await page.locator("body").innerText()).not.toMatch(/NaN|undefined|Infinity/);
}

describe("stats tab with six graded attempts", () => {
  let page: Page;
  const bands = [3.5, 4, 4.5, 5, 5.5, 6];

  beforeAll(async () => {
    page = await open(async (sql) => {
      const reading = await addSet(sql, "Volcanoes", "reading", "mcq", 4, 4.5);
      const listening = await addSet(sql, "Lecture", "listening", "cword", 2, 3);
      for (const [i, band] of bands.entries()) {
        // The first starts at 23:30 UTC on 3 December: the 4th in Kiritimati.
        // The others start at 09:00 UTC: 23:00 the same day there.
        const started = i === 0 ? "2026-12-03 23:30:00" : `2026-12-0${4 + i} 09:00:00`;
        const set = i % 2 === 0 ? reading : listening;
        const attempt = await sql.run("INSERT INTO attempt (test_id, started_at, duration_sec, score, band) VALUES ($1, $2, 900, 1, $3)", [set.testId, started, band]);
        if (i === 4) {
          for (const [k, q] of reading.ids.entries()) {
            await sql.run("INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES ($1, $2, 'A', $3)", [attempt, q, k < 3 ? 1 : 0]);
          }
        }
        if (i === 5) {
          for (const q of listening.ids) {
            await sql.run("INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES ($1, $2, 'B', 0)", [attempt, q]);
          }
        }
      }
      await sql.run("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec) VALUES ($1, 'e', 3, 1200)", [reading.passageId]);
    });
  });
  afterAll(closeSession);

  it("shows the tiles", async () => {
    expect(await tileTexts(page)).toEqual([
      "최근 평균 Band 5.0 최근 5회",
      "정답률 50% 3 / 6문항",
      "풀이 횟수 6 Writing·Speaking 기록 1개",
      "학습 시간 1시간 50분",
    ]);
    await noBrokenNumbers(page);
  });

  it("draws six dots on a scale from 2 with the local dates", async () => {
    expect(await circles(page)).toEqual(bands.map((b, i) => ({ cx: 34 + i * 118, cy: 14 + (6 - b) * 40, r: 4.5 })));
    const grid = await page.locator(".band-chart .grid text").allTextContents();
    expect(grid).toEqual(["2", "3", "4", "5", "6"]);
    const dates = page.locator(".band-chart text.date");
    expect(await dates.allTextContents()).toEqual(["12/4", "12/9"]);
    expect(await dates.first().getAttribute("y")).toBe("194");
    expect(await page.locator(".band-chart text.newest").textContent()).toBe("6.0");
  });

  it.each([
    [1100, 700],
    [1600, 1000],
  ])("keeps the newest band of 6.0 inside the drawing and off its dot at %i × %i", async (width, height) => {
    await page.setViewportSize({ width, height });
    const label = page.locator(".band-chart text.newest");
    const box = await label.evaluate((t) => {
      const b = (t as SVGTextElement).getBBox();
      return { x: b.x, y: b.y, right: b.x + b.width, bottom: b.y + b.height };
    });
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.right).toBeLessThanOrEqual(640);
    const last = (await circles(page)).at(-1)!;
    expect(box.right).toBeLessThanOrEqual(last.cx - last.r);
    await page.locator(".band-trend").screenshot({ path: `/tmp/band-chart-${width}.png` });
  });

  it("shows the tip and the bigger dot while a point is hovered", async () => {
    await page.locator(".band-chart rect.hover-strip").nth(2).hover();
    const tip = page.locator(".chart-tip");
    await expect.poll(async () => (await tip.innerText()).replace(/\s+/g, " ")).toBe("Band 4.5 12/6 · Reading Volcanoes");
    await expect.poll(async () => (await circles(page))[2].r).toBe(6);
    await expect.poll(() => page.locator(".band-chart line.crosshair").getAttribute("x1")).toBe("270");
    await page.mouse.move(5, 5);
    await expect.poll(() => tip.count()).toBe(0);
  });

  it("switches to the table, newest first, and back", async () => {
    await page.getByRole("button", { name: "표" }).click();
    await page.locator(".trend-table tbody tr").first().waitFor();
    const rows = await page.locator(".trend-table tbody tr").evaluateAll((trs) => trs.map((tr) => (tr as HTMLElement).innerText.split("\t")));
    expect(rows[0]).toEqual(["12/9", "Listening · Lecture", "6.0"]);
    expect(rows[5]).toEqual(["12/4", "Reading · Volcanoes", "3.5"]);
    await page.getByRole("button", { name: "차트" }).click();
    await expect.poll(() => page.locator(".band-chart svg circle").count()).toBe(6);
  });

  it("shows the section, type and target band cards", async () => {
    const rows = (card: string) =>
      page.locator(`${card} .acc-row`).evaluateAll((rs) => rs.map((r) => [(r as HTMLElement).innerText.replace(/\s+/g, " "), r.getAttribute("title")]));
    expect(await rows(".section-accuracy")).toEqual([
      ["Reading 75% · 4문항", "Reading: 3/4문항 정답 (75%)"],
      ["Listening 0% · 2문항", "Listening: 0/2문항 정답 (0%)"],
    ]);
    expect(await rows(".type-accuracy")).toEqual([
      ["Complete the Words 0% · 2문항", "Complete the Words: 0/2문항 정답 (0%)"],
      ["4지선다 75% · 4문항", "4지선다: 3/4문항 정답 (75%)"],
    ]);
    expect(await rows(".band-accuracy")).toEqual([
      ["Band 3 0% · 2문항", "Band 3: 0/2문항 정답 (0%)"],
      ["Band 4.5 75% · 4문항", "Band 4.5: 3/4문항 정답 (75%)"],
    ]);
    // An empty rate still shows a sliver of bar.
    expect(await page.locator(".section-accuracy .acc-fill").last().getAttribute("style")).toContain("width: 1%");
  });

  it("exports both files, cancels quietly and shows a refused path", async () => {
    const core = session!.core;
    const panel = page.locator(".export-panel");
    const responses = join(core.home, "responses.csv");
    await core.invoke("headless|dialog", { answer: responses });
    await panel.getByRole("button", { name: "풀이 기록" }).click();
    await expect.poll(() => panel.locator(".export-ok").textContent()).toBe(`저장했습니다: ${responses}`);
    // No tooltip covers the saved line while the pointer stays on the button; it comes back once the pointer leaves.
    const responsesButton = panel.getByRole("button", { name: "풀이 기록" });
    await new Promise((r) => setTimeout(r, 1500));
    expect(await page.locator(".page-tip").count()).toBe(0);
    await page.mouse.move(0, 0);
    await responsesButton.hover();
    await expect.poll(() => page.locator(".page-tip").textContent()).toBe("문항 한 줄씩: 세트·날짜·점수·내 답·정답");
    const file = readCsvFile(responses);
    expect(file.hasByteOrderMark && file.rowsEndWithCrLf).toBe(true);
    expect(file.rows[0]).toEqual(["풀이 번호", "날짜", "세트", "영역", "출처", "점수", "Band", "풀이 시간(초)", "문항", "유형", "문제", "내 답", "정답", "정오", "문항 시간(초)", "신고"]);
    expect(file.rows).toHaveLength(7);
    expect(file.rows[1]).toEqual(["5", "2026-12-08 09:00:00", "Volcanoes", "reading", "AI 생성", "1", "5.5", "900", "1", "4지선다", 'Prompt, "1"', "A", "A", "O", "", ""]);
    expect(file.rows[6].slice(0, 4).concat(file.rows[6].slice(12, 14))).toEqual(["6", "2026-12-09 09:00:00", "Lecture", "listening", "A", "X"]);

    const entries = join(core.home, "entries.csv");
    await core.invoke("headless|dialog", { answer: entries });
    await panel.getByRole("button", { name: "쓰기·말하기 기록" }).click();
    await expect.poll(() => panel.locator(".export-ok").textContent()).toBe(`저장했습니다: ${entries}`);
    const entryFile = readCsvFile(entries);
    expect(entryFile.hasByteOrderMark && entryFile.rowsEndWithCrLf).toBe(true);
    expect(entryFile.rows.map((r) => r.slice(2, 8))).toEqual([
      ["세트", "영역", "과제", "단어 수", "시간(초)", "AI 평가 Band"],
      ["Volcanoes", "reading", "Task", "3", "1200", ""],
    ]);

    await core.invoke("headless|dialog", { answer: null });
    await panel.getByRole("button", { name: "풀이 기록" }).click();
    await expect.poll(() => panel.locator("p").count()).toBe(0);

    const refused = join(core.home, "responses.txt");
    await core.invoke("headless|dialog", { answer: refused });
    await panel.getByRole("button", { name: "풀이 기록" }).click();
    await expect.poll(() => panel.locator(".stats-error").textContent()).toBe("CSV 파일의 전체 경로만 쓸 수 있습니다.");
    expect(existsSync(refused)).toBe(false);
  }, 180_000);
});

describe("stats tab edge cases", () => {
  afterEach(closeSession);

  it("draws one point in the middle without date labels and hides a lone section card", async () => {
    const page = await open(async (sql) => {
      const set = await addSet(sql, "Only", "reading", "mcq", 1);
      const attempt = await sql.run("INSERT INTO attempt (test_id, duration_sec, band) VALUES ($1, 125, 4)", [set.testId]);
      await sql.run("INSERT INTO response (attempt_id, question_id, is_correct) VALUES ($1, $2, 1)", [attempt, set.ids[0]]);
    });
    await page.locator(".band-chart").waitFor();
    expect(await circles(page)).toEqual([{ cx: 329, cy: 14 + (2 * 160) / 3, r: 4.5 }]);
    expect(await page.locator(".band-chart .grid text").allTextContents()).toEqual(["3", "4", "5", "6"]);
    expect(await page.locator(".band-chart text.date").count()).toBe(0);
    expect(await page.locator(".section-accuracy").count()).toBe(0);
    expect(await page.locator(".type-accuracy .acc-row").count()).toBe(1);
    expect(await page.locator(".band-accuracy").count()).toBe(0);
    expect(await tileTexts(page)).toContain("학습 시간 2분");
  });

  it("shows only the tiles and the empty notice with entries but no attempts", async () => {
    const page = await open(async (sql) => {
      const set = await addSet(sql, "Essay", "writing", "mcq", 0);
      await sql.run("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec) VALUES ($1, 'e', 3, 3599)", [set.passageId]);
    });
    expect(await tileTexts(page)).toEqual([
      "최근 평균 Band — 최근 5회",
      "정답률 — 0 / 0문항",
      "풀이 횟수 0 Writing·Speaking 기록 1개",
      "학습 시간 1시간 0분",
    ]);
    expect(await page.locator(".empty-note").textContent()).toBe("아직 풀이 기록이 없습니다.");
    expect(await page.locator(".band-chart, .export-panel, .acc-card").count()).toBe(0);
    await noBrokenNumbers(page);
  });

  it("shows the load's error text and nothing of the statistics", async () => {
    const page = await open(async (sql) => {
      await sql.run("DROP TABLE question_flag");
    });
    await page.locator(".stats-error").waitFor();
    expect(await page.locator(".stats-error").textContent()).toMatch(/question_flag/);
    expect(await page.locator(".stat-tile").count()).toBe(0);
  });
});

describe("stats tab on the records page", () => {
  afterEach(closeSession);

  it("loads once when the page opens and keeps its figures across tab changes", async () => {
    let sql: SqlRunner | undefined;
    session = await openApp({
      timezoneId,
      setup: async (core) => {
        sql = await sqlOn(core);
        const set = await addSet(sql, "Volcanoes", "reading", "mcq", 1);
        await sql.run("INSERT INTO attempt (test_id, duration_sec, band) VALUES ($1, 60, 4)", [set.testId]);
      },
    });
    const page = session.page;
    // The browser's own favicon request is the only resource allowed to fail.
    const pageErrors = () => session!.consoleErrors.filter((e) => !e.startsWith("Failed to load resource"));
    await page.locator(".sidebar .nav-item", { hasText: "학습 기록" }).click();
    await expect.poll(() => tileTexts(page)).toContain("풀이 횟수 1");
    await sql!.run("INSERT INTO attempt (test_id, duration_sec, band) SELECT test_id, 60, 5 FROM attempt");
    await page.getByRole("tab", { name: "오답 노트" }).click();
    await expect.poll(() => page.locator(".stat-tiles").isVisible()).toBe(false);
    await page.getByRole("tab", { name: "통계" }).click();
    expect(await tileTexts(page)).toContain("풀이 횟수 1");
    expect(await page.locator(".band-chart svg circle").count()).toBe(1);
    // Opening the page again loads again.
    await page.locator(".sidebar .nav-item", { hasText: "홈" }).click();
    await page.locator(".sidebar .nav-item", { hasText: "학습 기록" }).click();
    await expect.poll(() => tileTexts(page)).toContain("풀이 횟수 2");
    expect(pageErrors()).toEqual([]);
    session.consoleErrors.length = 0;
  });
});
