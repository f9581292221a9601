// The library lists, the exam view and the test gate in headless Chromium
// against quarrow-headless, over sets written into the database in setup.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { nextFrames, openApp, withSlowCpu, type AppSession } from "./harness";
import { installRenderCount, rendersDuring } from "./renderProbe";
import { insertExam, insertSet, sqlOn, type SqlRunner } from "./librarySetup";

let app: AppSession;
let page: Page;
let sql: SqlRunner;
const ids: Record<string, number> = {};

async function rowTitles(): Promise<string[]> {
  return page.locator(".set-row .lib-name").allTextContents();
}

async function count(): Promise<string> {
  return (await page.locator(".lib-count").textContent()) ?? "";
}

async function openPage(label: string): Promise<void> {
  await page.locator(".sidebar .nav-item", { hasText: label }).first().click();
}

beforeAll(async () => {
  app = await openApp({
    setup: async (core) => {
      sql = await sqlOn(core);
      ids.volcanic = await insertSet(sql, {
        title: "Volcanic Islands", kind: "reading", origin: "ai", questions: 10,
        gen: { topic: "Ocean geology", band: 4.5, provider: "codex-cli", model: "gpt-x" },
        attempt: { score: 7, band: 4 },
      });
      ids.coral = await insertSet(sql, {
        title: "Coral Reefs", kind: "reading", origin: "ai", questions: 8,
        gen: { topic: "marine biology", band: 3, provider: "claude-cli", model: "" },
      });
      ids.housing = await insertSet(sql, { title: "Campus Housing", kind: "listening", origin: "sample", questions: 6, draftAnswers: { "1": "A", "2": " " } });
      ids.email = await insertSet(sql, { title: "Email Task", kind: "writing", origin: "shared", questions: 0, entries: 1 });
      ids.desert = await insertSet(sql, { title: "Desert Islands", kind: "reading", origin: null, questions: 5 });
      ids.speaking = await insertSet(sql, { title: "Talk Task", kind: "speaking", origin: "sample", questions: 0, passages: 2 });
      ids.exam = await insertExam(sql, "Full Test One", 4.5, [
        { id: ids.volcanic, kind: "reading" },
        { id: ids.housing, kind: "listening" },
      ]);
    },
  });
  page = app.page;
  await openPage("전체 세트");
  await page.locator(".set-row").first().waitFor();
});

afterAll(async () => {
  await app?.close();
});

describe("library list", () => {
  it("lists every set newest first with its meta, draft badge and the exams above", async () => {
    expect(await rowTitles()).toEqual(["Talk Task", "Desert Islands", "Email Task", "Campus Housing", "Coral Reefs", "Volcanic Islands"]);
    expect(await count()).toBe("6");
    const volcanic = page.locator(".set-row", { hasText: "Volcanic Islands" });
    expect(await volcanic.locator(".lib-meta").textContent()).toContain("10문항 · 1회 · 최근 7/10 (Band 4.0)");
    expect(await volcanic.locator(".gen-chip").textContent()).toBe("Ocean geology · gpt-x");
    expect(await volcanic.locator(".ai-badge").getAttribute("class")).toContain("origin-ai");
    const housing = page.locator(".set-row", { hasText: "Campus Housing" });
    expect(await housing.locator(".draft-badge").textContent()).toBe("풀던 중 · 1문항");
    expect(await housing.locator(".draft-badge").getAttribute("title")).toMatch(/ 임시저장$/);
    expect(await housing.locator(".lib-resume").textContent()).toBe("이어 풀기");
    expect(await page.locator(".set-row", { hasText: "Email Task" }).locator(".lib-meta").textContent()).toBe("과제 1 · 기록 1");
    expect(await page.locator(".set-row", { hasText: "Desert Islands" }).locator(".ai-badge").textContent()).toBe("내 자료");
    const exam = page.locator(".exam-row");
    expect(await exam.count()).toBe(1);
    expect(await exam.locator(".lib-name").textContent()).toBe("Full Test One");
    expect(await exam.locator(".lib-meta").textContent()).toMatch(/^세트 2 · 16문항 · \d{4}-\d{2}-\d{2}$/);
  });

  it("filters by query, source, band, model and unattempted, and clears", async () => {
    // The list follows the search once typing pauses.
    const search = page.getByPlaceholder("제목·주제 검색");
    await search.fill("   ");
    await expect.poll(() => count()).toBe("6");
    await search.fill("ISLANDS volcanic");
    await expect.poll(() => rowTitles()).toEqual(["Volcanic Islands"]);
    await expect.poll(() => count()).toBe("1 / 6");
    await search.fill("islands coral");
    await expect.poll(() => page.getByText("조건에 맞는 세트가 없습니다.").count()).toBe(1);
    expect(await page.locator(".exam-row").count()).toBe(1);
    await search.fill("biology");
    await expect.poll(() => rowTitles()).toEqual(["Coral Reefs"]);
    await page.getByRole("button", { name: "지우기" }).click();
    await expect.poll(() => count()).toBe("6");

    await page.locator(".lib-origins button", { hasText: "AI 생성" }).click();
    await expect.poll(() => rowTitles()).toEqual(["Coral Reefs", "Volcanic Islands"]);
    await page.locator(".lib-origins button", { hasText: "내 자료" }).click();
    await expect.poll(() => rowTitles()).toEqual(["Desert Islands"]);
    await page.locator(".lib-origins button", { hasText: "전체" }).click();

    await page.locator(".dropdown-btn", { hasText: "Band 전체" }).click();
    await page.locator(".dropdown-item", { hasText: "Band 4.5" }).click();
    await expect.poll(() => rowTitles()).toEqual(["Volcanic Islands"]);
    await page.locator(".dropdown-btn", { hasText: "Band 4.5" }).click();
    await page.locator(".dropdown-item", { hasText: "Band 전체" }).click();
    await expect.poll(() => count()).toBe("6");

    // The same menu by keyboard: open on the current entry, move down, pick; Escape closes.
    await page.locator(".dropdown-btn", { hasText: "Band 전체" }).focus();
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => page.locator(".dropdown-item.active").textContent()).toMatch(/^Band 전체/);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(() => rowTitles()).toEqual(["Coral Reefs"]);
    await page.keyboard.press("ArrowUp");
    await expect.poll(() => page.locator(".dropdown-menu").count()).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".dropdown-menu").count()).toBe(0);
    await page.getByRole("button", { name: "지우기" }).click();

    await page.locator(".dropdown-btn", { hasText: "모델 전체" }).click();
    await page.locator(".dropdown-item", { hasText: "claude-cli" }).click();
    await expect.poll(() => rowTitles()).toEqual(["Coral Reefs"]);
    await page.getByRole("button", { name: "지우기" }).click();

    await page.getByLabel("안 푼 것만").check();
    // The attempted set and the Writing task with a practice entry drop out.
    await expect.poll(() => rowTitles()).toEqual(["Talk Task", "Desert Islands", "Campus Housing", "Coral Reefs"]);
    await page.getByRole("button", { name: "지우기" }).click();
    await expect.poll(() => count()).toBe("6");
  });

  it.each([
    ["Band 전체", "Band 3", "Band 4.5"],
    ["모델 전체", "claude-cli", "gpt-x"],
  ])("'%s': keys pick the entry under a resting pointer, and a moving pointer highlights", async (all, second, third) => {
    // The pointer is left over the menu's first entry, as after picking that entry with the mouse.
    await page.locator(".dropdown-btn", { hasText: all }).click();
    await page.locator(".dropdown-item", { hasText: all }).click();
    await expect.poll(() => page.locator(".dropdown-menu").count()).toBe(0);
    await nextFrames(page);
    await page.locator(".dropdown-btn", { hasText: all }).focus();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    // The menu has been drawn under the pointer, which has not moved.
    await nextFrames(page);
    await nextFrames(page);
    expect(await page.locator(".dropdown-item.active").textContent()).toBe(second);
    await page.keyboard.press("Enter");
    await expect.poll(() => rowTitles()).toEqual(["Coral Reefs"]);

    await page.keyboard.press("ArrowDown");
    const target = await page.locator(".dropdown-item", { hasText: third }).boundingBox();
    await page.mouse.move(target!.x + target!.width / 2, target!.y + target!.height / 2, { steps: 4 });
    await expect.poll(() => page.locator(".dropdown-item.active").textContent()).toBe(third);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "지우기" }).click();
    await expect.poll(() => count()).toBe("6");
  });

  it("shows one section's sets on a section page, without exams", async () => {
    await openPage("Reading");
    await page.locator(".set-row").first().waitFor();
    await expect.poll(() => rowTitles()).toEqual(["Desert Islands", "Coral Reefs", "Volcanic Islands"]);
    expect(await page.locator(".exam-row").count()).toBe(0);
    // Reading holds generated and own sets, so the source buttons show.
    expect(await page.locator(".lib-origins button").allTextContents()).toEqual(["전체", "AI 생성", "내 자료"]);
    await openPage("Speaking");
    await page.locator(".set-row").first().waitFor();
    await expect.poll(() => rowTitles()).toEqual(["Talk Task"]);
    // A single origin gives no source buttons; no generated sets give no band or model menu.
    expect(await page.locator(".lib-origins").count()).toBe(0);
    expect(await page.locator(".dropdown").count()).toBe(0);
    await openPage("전체 세트");
    await page.locator(".set-row").first().waitFor();
  });
});

describe("two-click delete", () => {
  it("arms one row at a time, disarms on a click elsewhere and deletes on the second click", async () => {
    const del = (title: string) => page.locator(".set-row", { hasText: title }).locator(".delete-btn");
    await del("Desert Islands").click();
    await expect.poll(() => del("Desert Islands").textContent()).toBe("삭제 확인");
    await expect.poll(() => page.locator(".delete-btn.danger").count()).toBe(1);
    await del("Coral Reefs").click();
    await expect.poll(() => del("Coral Reefs").textContent()).toBe("삭제 확인");
    await expect.poll(() => del("Desert Islands").getAttribute("class")).not.toContain("danger");
    await page.locator(".lib-head h1").click();
    await expect.poll(() => page.locator(".delete-btn.danger").count()).toBe(0);
    // Clicking the delete button never opens the row.
    await expect.poll(() => page.locator(".set-row").count()).toBe(6);

    await del("Desert Islands").click();
    await del("Desert Islands").click();
    await page.locator(".set-row", { hasText: "Desert Islands" }).waitFor({ state: "detached" });
    await expect.poll(() => count()).toBe("5");
    await expect.poll(() => sql.select("SELECT id FROM test WHERE id = $1", [ids.desert])).toEqual([]);
  });
});

describe("test gate", () => {
  it("opens a Speaking set in the task player and returns", async () => {
    await page.locator(".set-row", { hasText: "Talk Task" }).click();
    await page.locator(".task-player .recorder").waitFor();
    expect(await page.locator(".task-player .player-title").textContent()).toBe("Talk Task");
    await page.getByRole("button", { name: "목록" }).click();
    await page.locator(".set-row").first().waitFor();
  });

  it("opens a question set in the test player by Enter on the focused row", async () => {
    await page.locator(".set-row", { hasText: "Coral Reefs" }).focus();
    await page.keyboard.press("Enter");
    await page.locator(".practice").waitFor();
    expect(await page.locator(".practice").textContent()).toContain("Coral Reefs");
    expect(await page.locator(".task-player").count()).toBe(0);
    await openPage("전체 세트");
    await page.locator(".set-row").first().waitFor();
  });
});

describe("exam view", () => {
  it("shows the exam's sections and deletes them all with two clicks", async () => {
    await page.locator(".exam-row").click();
    await page.locator(".exam-view h1").waitFor();
    expect(await page.locator(".exam-view h1").textContent()).toBe("Full Test One");
    expect(await page.locator(".exam-info").textContent()).toMatch(/^TOEFL iBT · 목표 Band 4\.5 · 세트 2개 · 16문항 · 만든 날 \d{4}-\d{2}-\d{2}$/);
    const rows = page.locator(".exam-test-row");
    expect(await rows.locator(".section-badge").allTextContents()).toEqual(["Reading", "Listening"]);
    expect(await rows.nth(0).locator(".lib-meta").textContent()).toBe("10문항 · 약 30분 · 풀이 1회 · 최근 7/10 (Band 4.0)");
    expect(await rows.nth(0).locator(".btn.primary").textContent()).toBe("풀기");
    expect(await rows.nth(1).locator(".btn.primary").textContent()).toBe("이어 풀기");

    const deleteAll = page.locator(".exam-toolbar .delete-btn");
    expect(await deleteAll.getAttribute("title")).toBeNull();
    expect(await deleteAll.getAttribute("data-tip")).toBe("이 모의고사의 세트를 모두 삭제");
    await deleteAll.click();
    await expect.poll(() => deleteAll.textContent()).toBe("삭제 확인");
    await deleteAll.click();
    await page.locator(".library .set-row").first().waitFor();
    expect(await rowTitles()).toEqual(["Talk Task", "Email Task", "Coral Reefs"]);
    expect(await page.locator(".exam-row").count()).toBe(0);
    await expect.poll(() => sql.select("SELECT id FROM exam")).toEqual([]);
  });
});

describe("long lists", () => {
  it("shows every row of a list longer than the first screen, also after a filter", async () => {
    const long = await openApp({
      setup: async (core) => {
        const db = await sqlOn(core);
        await db.run(
          `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
           INSERT INTO test (title, kind, content_hash) SELECT 'Set ' || i, 'reading', 'long-' || i FROM n`,
        );
      },
    });
    try {
      const p = long.page;
      await p.locator(".sidebar .nav-item", { hasText: "전체 세트" }).click();
      await p.waitForFunction(() => document.querySelectorAll(".set-row").length === 200);
      expect(await p.locator(".set-row .lib-name").first().textContent()).toBe("Set 200");
      expect(await p.locator(".set-row .lib-name").last().textContent()).toBe("Set 1");
      // Both words must occur: "set" everywhere, "1" in 119 of the numbers 1 to 200.
      await p.getByPlaceholder("제목·주제 검색").fill("set 1");
      await p.waitForFunction(() => document.querySelectorAll(".set-row").length === 119);
      expect(await p.locator(".lib-count").textContent()).toBe("119 / 200");
      await p.getByPlaceholder("제목·주제 검색").fill("");
      await p.waitForFunction(() => document.querySelectorAll(".set-row").length === 200);
    } finally {
      await long.close();
    }
  });

  it("renders no row for keys that keep the same sets, and ends a search typed fast on a slow machine on exactly the matching sets", async () => {
    const long = await openApp({
      beforeLoad: installRenderCount,
      setup: async (core) => {
        const db = await sqlOn(core);
        await db.run(
          `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
           INSERT INTO test (title, kind, content_hash)
           SELECT 'Set ' || i || CASE WHEN i % 3 = 0 THEN ' river delta' ELSE ' desert' END, 'reading', 'long-' || i FROM n`,
        );
      },
    });
    try {
      const p = long.page;
      await p.locator(".sidebar .nav-item", { hasText: "전체 세트" }).click();
      await p.waitForFunction(() => document.querySelectorAll(".set-row").length === 2000);
      const search = p.getByPlaceholder("제목·주제 검색");
      await search.click();
      // Every title holds "set": the rows stay as they are, only the field and the bar around it render.
      const renders = await rendersDuring(p, async () => {
        await p.keyboard.type("set ");
        await p.waitForTimeout(500);
      });
      expect(renders).toBeLessThan(30 * 4);
      expect(await p.locator(".set-row").count()).toBe(2000);
      await search.fill("");
      const typed = "river set 12";
      await withSlowCpu(p, 4, () => p.keyboard.type(typed));
      expect(await search.inputValue()).toBe(typed);
      // Numbers holding "12" whose set is about a river: 12, 120-129, 312, ... in the order listed (newest first).
      const expected = Array.from({ length: 2000 }, (_, k) => 2000 - k)
        .filter((i) => i % 3 === 0 && String(i).includes("12"))
        .map((i) => `Set ${i} river delta`);
      await p.waitForFunction((n) => document.querySelectorAll(".set-row").length === n, expected.length);
      expect(await p.locator(".set-row .lib-name").allTextContents()).toEqual(expected);
      expect(await p.locator(".lib-count").textContent()).toBe(`${expected.length} / 2000`);
    } finally {
      await long.close();
    }
  });
});
