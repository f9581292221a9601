// Printing in headless Chromium: the print page rebuilds the stored job and
// prints it once; the test player's print menu hands its sheets to the print
// window, or prints the main window when that window cannot be opened. Paper is
// checked by emulating print media, saving a PDF and reading its text back.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { openApp, type AppSession } from "./harness";
import { insertSet, sqlOn } from "./librarySetup";
import { pdfPages } from "./pdfText";
import { QuestionSheet, TaskSheet, TestSheets } from "../player/printSheets";
import { adaptiveReading, mcqPassage, passage, storedSet } from "../player/printFixtures";

const outDir = mkdtempSync(join(tmpdir(), "quarrow-print-"));
let pdfCount = 0;

/** Records print dialogs and core calls; `failCreate` makes the print window fail to open. */
async function instrument(page: Page, failCreate = false): Promise<void> {
  await page.addInitScript((fail: boolean) => {
    const w = window as unknown as { __printed: number; __calls: string[]; __quarrowTransport: { invoke: (c: string, a?: unknown) => Promise<unknown> } };
    w.__printed = 0;
    w.__calls = [];
    window.print = () => {
      w.__printed++;
    };
    const inner = w.__quarrowTransport.invoke.bind(w.__quarrowTransport);
    w.__quarrowTransport.invoke = (cmd, args) => {
      w.__calls.push(cmd);
      if (fail && cmd === "webview|create_webview_window") return Promise.reject(new Error("no second window here"));
      return inner(cmd, args);
    };
  }, failCreate);
}

async function paper(page: Page): Promise<string[]> {
  await page.emulateMedia({ media: "print" });
  const path = join(outDir, `sheet-${++pdfCount}.pdf`);
  await page.pdf({ path, format: "A4", printBackground: true });
  await page.emulateMedia({ media: "screen" });
  // Text runs split where the font changes (Latin digits beside Hangul), so
  // paper text is compared with all white space removed.
  return pdfPages(path).map(squash);
}

const squash = (text: string) => text.replace(/\s+/g, "");

const calls = (page: Page) => page.evaluate(() => (window as unknown as { __calls: string[] }).__calls);
const printed = (page: Page) => page.evaluate(() => (window as unknown as { __printed: number }).__printed);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

describe("print page", () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    await instrument(app.page);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("prints the stored job once, with the main page's attributes, and closes after printing", async () => {
    const { page, origin } = app;
    const html = renderToStaticMarkup(
      createElement(TestSheets, { test: adaptiveReading(), mode: "answers", scope: "lower", today: new Date(2026, 0, 5) }),
    );
    const job = { html, attrs: { lang: "ko", "data-theme": "midnight", "data-font": "ebook" } };
    await page.evaluate((j) => localStorage.setItem("print.job", JSON.stringify(j)), job);
    await page.goto(origin + "/print.html");
    await page.waitForFunction(() => (window as unknown as { __printed: number }).__printed === 1);
    expect(await page.evaluate(() => localStorage.getItem("print.job"))).toBeNull();
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe("midnight");
    expect(await page.locator(".print-sheet").count()).toBe(2);
    expect(await calls(page)).not.toContain("window|close");
    await page.evaluate(() => window.dispatchEvent(new Event("afterprint")));
    await page.waitForFunction(() => (window as unknown as { __calls: string[] }).__calls.includes("window|close"));

    const pages = await paper(page);
    const all = pages.join("\n");
    expect(all).toContain(squash("TOEFL iBT · READING · 1단계"));
    expect(all).toContain(squash("TOEFL iBT Reading · 10문항 · 제한 시간 12분"));
    expect(all).toContain(squash("TOEFL iBT · READING · 2단계 하위"));
    expect(all).toContain(squash("6문항 · 제한 시간 9분"));
    expect(all).not.toContain(squash("2단계 상위 ·"));
    expect(all).toContain(squash("1단계 10문항 중 6개 이상 맞으면 2단계 상위(어려운 쪽)"));
    // Each sheet's answer key starts a page of its own, after its questions.
    const keyPages = pages.filter((p) => p.includes("ANSWERKEY"));
    expect(keyPages).toHaveLength(2);
    for (const p of keyPages) expect(p).not.toMatch(/Question\d+\?/);
    expect(pages.findIndex((p) => p.includes("READING·2단계하위"))).toBeGreaterThan(pages.indexOf(keyPages[0]));
  });

  it("keeps each number of a sheet's header on the line of its unit, however narrow the sheet", async () => {
    const { page, origin } = app;
    const today = new Date(2026, 11, 17);
    const html = renderToStaticMarkup(
      createElement("div", null,
        createElement(QuestionSheet, { test: storedSet("reading", [mcqPassage(1, 20)], "Coral Reefs"), mode: "questions", today }),
        createElement(TestSheets, { test: adaptiveReading(), mode: "questions", scope: "lower", today }),
        createElement(TaskSheet, { test: storedSet("writing", [passage([]), passage([])], "Email"), draft: { index: 0, text: "" }, today })),
    );
    await page.evaluate((j) => localStorage.setItem("print.job", JSON.stringify(j)), { html, attrs: { lang: "ko" } });
    await page.goto(origin + "/print.html");
    await page.waitForFunction(() => (window as unknown as { __printed: number }).__printed === 1);
    expect(await page.locator(".ps-meta", { hasText: "제한 시간 약 12분" }).count()).toBe(1);
    expect(await page.locator(".ps-meta", { hasText: "날짜 2026년 12월 17일" }).count()).toBe(4);
    // Every width from a phone's to the paper's: each number and its unit
    // (분, 문항, 년, 월, 일, 개, 단계) lie on one line of the header.
    const split = await page.evaluate(() => {
      const found: string[] = [];
      const heads = Array.from(document.querySelectorAll<HTMLElement>(".ps-meta, .ps-kicker"));
      for (let width = 160; width <= 800; width += 4) {
        for (const sheet of Array.from(document.querySelectorAll<HTMLElement>(".print-sheet"))) {
          sheet.style.maxWidth = "none";
          sheet.style.width = `${width}px`;
        }
        for (const head of heads) {
          const walker = document.createTreeWalker(head, NodeFilter.SHOW_TEXT);
          const nodes: { node: Text; at: number }[] = [];
          let text = "";
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            nodes.push({ node: node as Text, at: text.length });
            text += node.textContent;
          }
          const point = (offset: number): [Text, number] => {
            const hit = nodes.filter((n) => n.at <= offset).pop()!;
            return [hit.node, offset - hit.at];
          };
          for (const m of text.matchAll(/\d+(분|문항|년|월|일|개|단계)/g)) {
            const range = document.createRange();
            range.setStart(...point(m.index));
            range.setEnd(...point(m.index + m[0].length - 1));
            range.setEnd(range.endContainer, range.endOffset + 1);
            // Boxes of one line overlap in height (digits and Hangul may come from different fonts).
            const [first, ...rest] = Array.from(range.getClientRects()).filter((r) => r.width > 0);
            if (rest.some((r) => r.top >= first.bottom - 1 || r.bottom <= first.top + 1)) found.push(`${m[0]} at ${width}px`);
          }
        }
      }
      return found;
    });
    expect(split).toEqual([]);
    const folder = process.env.QUARROW_SCREENSHOTS;
    if (folder) {
      await page.evaluate(() => document.querySelectorAll<HTMLElement>(".print-sheet").forEach((sheet) => sheet.removeAttribute("style")));
      for (const [width, height] of [[1100, 700], [1600, 1000]]) {
        await page.setViewportSize({ width, height });
        await page.screenshot({ path: join(folder, `print-sheet-${width}.png`) });
      }
    }
  });

  it("names the print job after its title before printing, and closes on Escape", async () => {
    const { page, origin } = app;
    const job = { html: '<div class="print-sheet">x</div>', attrs: { lang: "ko" }, title: "Volcanoes · 문제지" };
    await page.evaluate((j) => localStorage.setItem("print.job", JSON.stringify(j)), job);
    await page.goto(origin + "/print.html");
    await page.waitForFunction(() => (window as unknown as { __printed: number }).__printed === 1);
    expect(await calls(page)).toEqual(["webview|set_print_title"]);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => (window as unknown as { __calls: string[] }).__calls.includes("window|close"));
  });

  it("closes at once without a job", async () => {
    const { page, origin } = app;
    await page.goto(origin + "/print.html");
    await page.waitForFunction(() => (window as unknown as { __calls: string[] }).__calls.includes("window|close"));
    expect(await printed(page)).toBe(0);
    expect(await page.locator(".print-sheet").count()).toBe(0);
  });
});

describe("printing from the test player", () => {
  let setId = 0;
  const openPlayer = async (failCreate: boolean): Promise<AppSession> => {
    const app = await openApp({
      setup: async (core) => {
        setId = await insertSet(await sqlOn(core), { title: "Printable Reading", kind: "reading", origin: "mine", questions: 15 });
      },
    });
    await instrument(app.page, failCreate);
    await app.page.reload();
    await app.page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).click();
    await app.page.locator(".set-row", { hasText: "Printable Reading" }).click();
    await app.page.locator(".practice").waitFor();
    return app;
  };

  const choose = async (page: Page, entry: string) => {
    await page.getByRole("button", { name: "인쇄" }).click();
    await page.getByRole("menuitem", { name: entry }).click();
  };

  it("hands the sheets to the print window through local storage", async () => {
    const app = await openPlayer(false);
    try {
      await choose(app.page, "문제지 + 정답 인쇄");
      await app.page.waitForFunction(() => (window as unknown as { __calls: string[] }).__calls.includes("webview|create_webview_window"));
      // A print window still open is replaced: destroyed before the new one is created.
      const made = await calls(app.page);
      expect(made.indexOf("window|destroy")).toBeGreaterThanOrEqual(0);
      expect(made.indexOf("window|destroy")).toBeLessThan(made.indexOf("webview|create_webview_window"));
      const job = await app.page.evaluate(() => JSON.parse(localStorage.getItem("print.job") ?? "null"));
      expect(job.attrs.lang).toBe("ko");
      expect(job.html).toContain("Printable Reading");
      expect(await printed(app.page)).toBe(0);

      const printPage = await app.page.context().newPage();
      await instrument(printPage);
      await printPage.goto(app.origin + "/print.html");
      await printPage.waitForFunction(() => (window as unknown as { __printed: number }).__printed === 1);
      const pages = await paper(printPage);
      const all = pages.join("\n");
      expect(all).toContain(squash("TOEFL iBT Reading · 15문항 · 제한 시간 약 9분"));
      expect(all).toContain(squash("Question 15 of Printable Reading?"));
      // 15 key rows are split into two tables of 8 and 7 side by side.
      const key = pages.find((p) => p.includes("ANSWERKEY")) ?? "";
      expect(key).toContain("정답");
      expect(key).not.toContain(squash("채점 결과"));
      expect(key).toContain(squash("밴드는 정답률로 본 앱의 추정치입니다"));
      expect(setId).toBeGreaterThan(0);
    } finally {
      await app.close();
    }
  });

  it("puts stored passage HTML into the sheets only through the player's sanitiser", async () => {
    const hostile =
      '<p>Kept <mark class="hl noted" data-note="n">words</mark> <b>bold</b>.</p>' +
      '<img src="x" onerror="window.__pwned = 1"><script>window.__pwned = 2</script><iframe src="/"></iframe>';
    const app = await openApp({
      setup: async (core) => {
        const sql = await sqlOn(core);
        const id = await insertSet(sql, { title: "Stored markup", kind: "reading", origin: "mine", questions: 2 });
        await sql.run("UPDATE passage SET body_html = $1 WHERE test_id = $2", [hostile, id]);
      },
    });
    try {
      await app.page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).click();
      await app.page.locator(".set-row", { hasText: "Stored markup" }).click();
      await app.page.locator(".practice").waitFor();
      const body = app.page.locator(".print-sheet .ps-body");
      expect(await body.innerHTML()).toBe('<p>Kept <mark class="hl noted" data-note="n" title="n">words</mark> bold.</p>');
      expect(await app.page.locator(".print-sheet :is(img, script, iframe)").count()).toBe(0);
    } finally {
      await app.close();
    }
  });

  it("prints the main window, sheets only, when the print window cannot be opened", async () => {
    const app = await openPlayer(true);
    try {
      await choose(app.page, "문제지 인쇄");
      await app.page.waitForFunction(() => (window as unknown as { __printed: number }).__printed === 1);
      expect(await app.page.evaluate(() => localStorage.getItem("print.job"))).toBeNull();
      // The window's shell names the file after the job, whatever title the window shows.
      const made = await calls(app.page);
      expect(made.indexOf("webview|set_print_title")).toBeGreaterThan(made.indexOf("webview|create_webview_window"));
      const all = (await paper(app.page)).join("\n");
      expect(all).toContain(squash("TOEFL iBT · READING"));
      expect(all).toContain(squash("Question 1 of Printable Reading?"));
      expect(all).not.toContain(squash("ANSWER KEY"));
      // No application chrome on paper.
      expect(all).not.toContain(squash("전체 세트"));
      expect(all).not.toContain("임시저장");
    } finally {
      await app.close();
    }
  });
});
