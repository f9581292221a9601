// The page frame in headless Chromium against quarrow-headless: title bar,
// sidebar, screen switch, zoom and reload keys, themes and opened set files.
import { afterEach, describe, expect, it } from "vitest";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { nextFrames, openApp, recordCalls, type AppSession } from "./harness";
import { Headless } from "../test-support/headless";
import { questionSet, setFileFolder, writeSetFile } from "../test-support/setFile";

let session: AppSession | undefined;

/** Saves the page into the folder QUARROW_SCREENSHOTS names, when it names one. */
async function screenshot(page: Page, name: string): Promise<void> {
  const folder = process.env.QUARROW_SCREENSHOTS;
  if (folder) await page.screenshot({ path: join(folder, `${name}.png`) });
}

afterEach(async () => {
  await session?.close();
  session = undefined;
});

type Call = { cmd: string; args: unknown };

const calls = (page: Page) => page.evaluate(() => (globalThis as any).__calls as Call[]);

async function storePrefs(page: Page, prefs: Record<string, unknown>): Promise<void> {
  await page.evaluate((text) => localStorage.setItem("quarrow.prefs", text), JSON.stringify(prefs));
}

const storedPrefs = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("quarrow.prefs") ?? "null"));

const classes = async (element: Locator) => ((await element.getAttribute("class")) ?? "").split(/\s+/);

/** Console errors and failed page-file loads; the browser's own favicon request is not the page's. */
function watchFailures(session: AppSession): () => string[] {
  const missing: string[] = [];
  session.page.on("response", (r) => {
    if (r.status() >= 400 && new URL(r.url()).pathname !== "/favicon.ico") missing.push(`${r.status()} ${r.url()}`);
  });
  return () => [...missing, ...session.consoleErrors.filter((e) => !e.startsWith("Failed to load resource"))];
}

async function frameReady(page: Page): Promise<void> {
  await page.locator(".sidebar").waitFor();
}

describe("page frame", () => {
  it("draws the title bar, the sidebar and the home page", async () => {
    session = await openApp();
    const { page } = session;
    const failures = watchFailures(session);
    await recordCalls(page);
    await page.reload();
    await frameReady(page);

    expect(await page.title()).toBe("lintaVARNO");
    const titlebar = page.locator(".titlebar");
    expect(await titlebar.locator("button").evaluateAll((bs) => bs.map((b) => b.getAttribute("aria-label")))).toEqual([
      "닫기",
      "최소화",
      "최대화",
    ]);
    expect(await titlebar.locator(".titlebar-title").textContent()).toBe("lintaVARNO");
    expect(await page.locator(".nav-heading").allTextContents()).toEqual(["라이브러리", "연습", "학습"]);
    expect(await page.locator(".nav-item").allTextContents()).toEqual([
      "홈",
      "전체 세트",
      "세트 만들기",
      "Reading",
      "Listening",
      "Writing",
      "Speaking",
      "학습 기록",
      "세트 파일 열기",
      "TOEFL 가이드",
    ]);
    expect(await page.locator(".nav-item.active").textContent()).toBe("홈");
    await expect.poll(() => page.getByRole("button", { name: "설정" }).getAttribute("title")).toBe("설정");
    const main = page.locator("main.main");
    // The home page is the start screen.
    await expect.poll(() => main.locator(".home .hero h1").count()).toBe(1);
    expect(await main.locator(".home-tile .tile-label").allTextContents()).toEqual(["최근 평균 Band", "오늘 복습할 것", "이번 주 학습 시간"]);

    const box = async (selector: string) => (await page.locator(selector).boundingBox())!;
    expect((await box(".titlebar")).height).toBe(38);
    expect((await box(".sidebar")).width).toBe(220);
    const control = await box(".window-control.close");
    expect([control.width, control.height]).toEqual([12, 12]);
    // The title sits centred on the whole bar.
    const title = await box(".titlebar-title");
    const bar = await box(".titlebar");
    expect(Math.abs(title.x + title.width / 2 - (bar.x + bar.width / 2))).toBeLessThanOrEqual(1);

    await screenshot(page, "frame-home");
    // The served font faces wait for a screen that can use one: the home page in the
    // interface font has none, frames after its first.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 300)))));
    expect(await page.evaluate(() => document.fonts.size)).toBe(0);

    // Window controls and the drag region reach the core; a press on a control does not drag.
    await page.getByRole("button", { name: "최대화" }).click();
    await page.locator(".titlebar-title").dispatchEvent("mousedown", { button: 0 });
    await page.locator(".titlebar-title").dispatchEvent("mousedown", { button: 2 });
    await page.getByRole("button", { name: "닫기" }).click();
    await expect
      .poll(async () => (await calls(page)).map((c) => c.cmd).filter((c) => c.startsWith("window|") && c !== "window|set_theme"))
      .toEqual(["window|toggle_maximize", "window|start_dragging", "window|close"]);

    // The guide's reading text can use them: they arrive once it is shown.
    await page.locator(".sidebar").getByRole("button", { name: "TOEFL 가이드" }).click();
    await expect
      .poll(() => page.evaluate(() => [...document.fonts].map((face) => face.family.replace(/"/g, ""))))
      .toEqual(expect.arrayContaining(["Nanum Myeongjo", "Literata Variable", "Newsreader Variable"]));
    expect(failures()).toEqual([]);
  });

  it("marks the entry of the page shown", async () => {
    session = await openApp();
    const { page } = session;
    await frameReady(page);
    const heading = page.locator("main.main h1");

    await page.locator(".sidebar").getByRole("button", { name: "Reading" }).click();
    await expect.poll(() => heading.textContent()).toMatch(/^Reading\b/);
    await expect.poll(() => page.locator('.nav-item[aria-current="page"]').allTextContents()).toEqual(["Reading"]);

    await page.getByRole("button", { name: "설정" }).click();
    await expect.poll(() => heading.textContent()).toBe("설정");
    await expect.poll(() => page.locator(".nav-item.active").count()).toBe(0);
    await expect.poll(() => classes(page.getByRole("button", { name: "설정" }))).toContain("on");

    await page.getByRole("button", { name: "TOEFL 가이드" }).click();
    await expect.poll(() => heading.textContent()).toBe("TOEFL 가이드");
    await expect.poll(() => classes(page.getByRole("button", { name: "설정" }))).not.toContain("on");
  });

  it("zooms with Ctrl and = + 0 and the wheel, shows the notice, and swallows reload keys", async () => {
    session = await openApp();
    const { page } = session;
    await recordCalls(page);
    await page.reload();
    await frameReady(page);
    await page.evaluate(() => {
      const g = globalThis as any;
      g.__keys = [];
      // Registered after the page's own listener, so it sees whether the default was prevented.
      window.addEventListener("keydown", (e) => {
        if (e.key !== "Control" && e.key !== "Alt") g.__keys.push([e.key, e.ctrlKey, e.altKey, e.defaultPrevented]);
      });
    });
    const toast = page.locator(".zoom-toast");
    // When the notice last changed and when it went, by the page's clock: the test's own reads may lag behind.
    await page.evaluate(() => {
      const g = globalThis as any;
      g.__toast = { text: null, changedAt: 0, goneAt: 0 };
      new MutationObserver(() => {
        const text = document.querySelector(".zoom-toast")?.textContent ?? null;
        if (text !== null && text !== g.__toast.text) Object.assign(g.__toast, { text, changedAt: performance.now(), goneAt: 0 });
        if (text === null && g.__toast.text !== null && g.__toast.goneAt === 0) g.__toast.goneAt = performance.now();
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });

    await page.keyboard.press("Control+Equal");
    await expect.poll(() => toast.textContent()).toBe("110%");
    await expect.poll(async () => (await storedPrefs(page)).zoom).toBe(1.1);
    await expect.poll(async () => (await calls(page)).filter((c) => c.cmd === "webview|set_webview_zoom").at(-1)?.args).toEqual({ value: 1.1 });

    await page.keyboard.press("Control+Equal");
    await expect.poll(() => toast.textContent()).toBe("120%");
    await page.keyboard.press("Control+Digit0");
    await expect.poll(() => toast.textContent()).toBe("100%");
    await expect.poll(async () => (await storedPrefs(page)).zoom).toBe(1);

    await page.keyboard.press("Control+Alt+Equal");
    await page.keyboard.press("Control+KeyR");
    await page.keyboard.press("F5");
    await expect.poll(() => page.evaluate(() => (globalThis as any).__keys)).toEqual([
      ["=", true, false, true],
      ["=", true, false, true],
      ["0", true, false, true],
      ["=", true, true, false],
      ["r", true, false, true],
      ["F5", false, false, true],
    ]);
    expect((await storedPrefs(page)).zoom).toBe(1);

    // The notice leaves 1,200 ms after the last change.
    await toast.waitFor({ state: "hidden", timeout: 20_000 });
    const shown = await page.evaluate(() => (globalThis as any).__toast as { text: string; changedAt: number; goneAt: number });
    expect(shown.text).toBe("100%");
    expect(shown.goneAt - shown.changedAt).toBeGreaterThan(700);

    await page.mouse.move(700, 400);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await expect.poll(() => toast.textContent()).toBe("110%");
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, 100);
    await page.mouse.wheel(0, 100);
    await page.keyboard.up("Control");
    await expect.poll(() => toast.textContent()).toBe("90%");
    await expect.poll(async () => (await storedPrefs(page)).zoom).toBe(0.9);
  });

  it("does nothing for Ctrl and the wheel at the largest zoom", async () => {
    session = await openApp();
    const { page } = session;
    await storePrefs(page, { zoom: 2 });
    await page.reload();
    await frameReady(page);
    await page.evaluate(() => {
      const g = globalThis as any;
      g.__seen = [];
      for (const type of ["wheel", "keydown"]) window.addEventListener(type, (e) => g.__seen.push(e instanceof KeyboardEvent ? e.key : type));
    });
    await page.mouse.move(700, 400);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await page.keyboard.press("Control+Equal");
    // The page has had both inputs and a frame to show what they changed.
    await expect.poll(() => page.evaluate(() => (globalThis as any).__seen)).toEqual(expect.arrayContaining(["wheel", "="]));
    await nextFrames(page);
    expect(await page.locator(".zoom-toast").count()).toBe(0);
    expect((await storedPrefs(page)).zoom).toBe(2);
  });

  it.each([
    ["midnight", "green", "dark", "rgb(52, 199, 89)"],
    ["seojae", "blue", "light", "rgb(200, 50, 31)"],
    ["system", "blue", null, "rgb(0, 122, 255)"],
  ])("applies theme %s with accent %s before the first render", async (theme, accent, windowTheme, activeColour) => {
    session = await openApp();
    const { page } = session;
    const failures = watchFailures(session);
    await recordCalls(page);
    await storePrefs(page, { theme, accent, font: "sans", zoom: 1.3 });
    await page.reload();
    await frameReady(page);
    const root = page.locator("html");
    expect(await root.getAttribute("data-theme")).toBe(theme);
    expect(await root.getAttribute("data-accent")).toBe(accent);
    expect(await root.getAttribute("data-font")).toBe("sans");
    // The calls are made at boot, before the frame exists.
    expect((await calls(page)).slice(0, 2)).toEqual([
      { cmd: "window|set_theme", args: { theme: windowTheme } },
      { cmd: "webview|set_webview_zoom", args: { value: 1.3 } },
    ]);
    expect(await page.locator(".nav-item.active").evaluate((e) => getComputedStyle(e).backgroundColor)).toBe(activeColour);
    if (theme === "midnight") await screenshot(page, "frame-midnight");
    expect(failures()).toEqual([]);
  });

  it("opens the import page with the first set file of the command line", async () => {
    const folder = setFileFolder();
    const first = writeSetFile(folder, "a.vrno", { tests: [questionSet("First file set")] });
    const second = writeSetFile(folder, "b.vrno", { tests: [questionSet("Second file set")] });
    session = await openApp({ args: [first, second] });
    const { page } = session;
    const main = page.locator("main.main");
    await expect.poll(() => main.locator("h1").textContent()).toBe("세트 파일 열기");
    await expect.poll(() => main.textContent()).toContain("First file set");
    expect(await main.textContent()).not.toContain("Second file set");
    expect(await page.locator(".nav-item.active").textContent()).toBe("세트 파일 열기");
  });

  it("switches to the import page when a later launch hands over a set file", async () => {
    session = await openApp();
    const { page, core } = session;
    await frameReady(page);
    await page.locator(".sidebar").getByRole("button", { name: "Reading" }).click();
    const heading = page.locator("main.main h1");

    await core.invoke("headless|second_launch", { args: ["quarrow-app", "notes.txt"], cwd: "/" });
    // The core hands files over before it answers the launch: without a set file it hands over nothing.
    expect(core.events.filter((e) => e.event === "open-set-files")).toEqual([]);
    await expect.poll(() => heading.textContent()).toMatch(/^Reading\b/);

    const folder = setFileFolder();
    writeSetFile(folder, "c.vrno", { tests: [questionSet("Handed over set")] });
    writeSetFile(folder, "d.vrno", { tests: [questionSet("Ignored set")] });
    // A relative path is resolved against the later launch's working folder.
    await core.invoke("headless|second_launch", { args: ["quarrow-app", "c.vrno", "d.vrno"], cwd: folder });
    await expect.poll(() => heading.textContent()).toBe("세트 파일 열기");
    await expect.poll(() => page.locator("main.main").textContent()).toContain("Handed over set");
    expect(await page.locator("main.main").textContent()).not.toContain("Ignored set");
  });
});

describe("start-up work", () => {
  let session: AppSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it("writes today's automatic snapshot in the default backup folder", async () => {
    session = await openApp();
    const { core } = session;
    const location = (await core.invoke("backup_location", {})) as { path: string };
    const listed = async () => ((await core.invoke("backup_list_auto", {})) as { name: string }[]).map((e) => e.name);
    await expect.poll(listed).toHaveLength(1);
    const [name] = await listed();
    expect(name).toMatch(/^auto-\d{4}-\d{2}-\d{2}\.db$/);
    expect(existsSync(join(location.path, name))).toBe(true);
  });

  const confirmedToken = "0123456789abcdef0123456789abcdef";

  /**
   * A home whose learner's database names itself "old", with a committed restore of a copy of it: the
   * staging carries `mark`, the marker names the confirmed prepare.
   */
  async function homeWithCommittedRestore(mark: string): Promise<{ home: string; dataDir: string; staging: string }> {
    const home = mkdtempSync(join(tmpdir(), "quarrow-page-"));
    const first = new Headless({ home });
    const db = (await first.invoke("sql|load", { db: "sqlite:vrno.db" })) as string;
    await first.invoke("sql|execute", { db, query: "INSERT INTO app_setting (key, value) VALUES ('who', 'old')", values: [] });
    await first.close();
    const staging = join(first.dataDir, "restore-staging");
    mkdirSync(join(staging, "raw"), { recursive: true });
    copyFileSync(join(first.dataDir, "vrno.db"), join(staging, "vrno.db"));
    writeFileSync(join(staging, "prepared"), mark);
    writeFileSync(join(first.dataDir, "restore-pending"), confirmedToken);
    return { home, dataDir: first.dataDir, staging };
  }

  /** Opens the program on `home` until its start-up notice reads `text`, with screenshots at both sizes. */
  async function openOnNotice(home: string, text: string, shots: string): Promise<Locator> {
    session = await openApp({ home, viewport: { width: 1100, height: 700 } });
    const { page } = session;
    const notice = page.locator(".startup-notice[role=alert]");
    await expect.poll(() => notice.locator("p").textContent()).toBe(text);
    await screenshot(page, `${shots}-1100`);
    await page.setViewportSize({ width: 1600, height: 1000 });
    await screenshot(page, `${shots}-1600`);
    return notice;
  }

  /** Opens the program on `home` (a fresh one when none) and expects a start with nothing to tell. */
  async function expectNothingTold(home?: string): Promise<void> {
    session = await openApp({ ...(home ? { home } : {}), beforeLoad: recordCalls });
    await expect.poll(async () => (await calls(session!.page)).map((c) => c.cmd)).toContain("startup_notice");
    await session.page.locator(".sidebar").waitFor();
    expect(await session.page.locator(".startup-notice").count()).toBe(0);
  }

  it("tells the learner when the start dropped a restore that was not the confirmed copy", async () => {
    const dropped = "확인한 백업으로 복원하지 못했습니다. 학습 데이터는 복원하기 전 그대로입니다. 설정의 데이터 탭에서 다시 복원해 주십시오.";
    // A normal start has nothing to tell.
    await expectNothingTold();
    await session!.close();

    // The staging holds the copy of a later prepare.
    const { home, staging } = await homeWithCommittedRestore("fedcba9876543210fedcba9876543210");
    const notice = await openOnNotice(home, dropped, "startup-notice");
    const { page, core } = session!;
    const box = (await notice.boundingBox())!;
    const titlebar = (await page.locator(".titlebar").boundingBox())!;
    expect(box.y).toBeGreaterThanOrEqual(titlebar.y + titlebar.height);
    expect(Math.abs(box.x + box.width / 2 - 800)).toBeLessThanOrEqual(1);
    await notice.getByRole("button", { name: "확인" }).click();
    await notice.waitFor({ state: "detached" });

    const rows = (await core.invoke("sql|select", { db: "sqlite:vrno.db", query: "SELECT value FROM app_setting WHERE key = 'who'", values: [] })) as {
      value: string;
    }[];
    expect(rows).toEqual([{ value: "old" }]);
    expect(existsSync(staging)).toBe(false);
    expect(existsSync(join(core.dataDir, "restore-pending"))).toBe(false);
  });

  it("tells the learner why the start gave a confirmed restore up, and keeps the data as it was", async () => {
    const givenUp =
      "확인한 백업으로 복원하지 못했습니다: 경로 중간에 폴더가 아닌 파일이 있습니다. 학습 데이터는 복원하기 전 그대로입니다. " +
      "원인을 해결한 뒤 설정의 데이터 탭에서 다시 복원해 주십시오.";
    // The confirmed copy's recordings cannot join the audio archive: a file stands where its folder should be.
    const { home, dataDir, staging } = await homeWithCommittedRestore(confirmedToken);
    writeFileSync(join(staging, "raw", `aud-${"1".repeat(32)}.wav`), "RIFF recording");
    writeFileSync(join(dataDir, "raw"), "not a folder");

    await openOnNotice(home, givenUp, "restore-given-up");
    expect(existsSync(staging)).toBe(false);
    expect(existsSync(join(dataDir, "restore-pending"))).toBe(false);
    await session!.close();

    // The next start applies nothing and has nothing to tell.
    await expectNothingTold(home);
  });
});
