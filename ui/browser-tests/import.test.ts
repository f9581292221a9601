// Set-file import through the real page in headless Chromium against
// quarrow-headless: set files are made by the test, chosen through the queued
// open dialog or named on the command line, and stored in the real database.
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Headless } from "../test-support/headless";
import { fiveErrorSet, questionSet, setFileFolder, taskSet, writeSetFile, type SetFileSpec } from "../test-support/setFile";
import { openApp, type AppSession } from "./harness";
import { sqlOn } from "./librarySetup";

let folder: string;
let fileCount = 0;
let session: AppSession | undefined;

const file = (spec: SetFileSpec) => writeSetFile(folder, `import-${++fileCount}.vrno`, spec);

beforeAll(() => {
  folder = setFileFolder();
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));
afterEach(async () => {
  await session?.close();
  session = undefined;
});

async function counts(core: Headless): Promise<{ tests: number; questions: number; exams: number }> {
  const sql = await sqlOn(core);
  const n = async (table: string) => (await sql.select<{ n: number }>(`SELECT COUNT(*) AS n FROM ${table}`))[0].n;
  return { tests: await n("test"), questions: await n("question"), exams: await n("exam") };
}

async function examMembers(core: Headless): Promise<{ title: string; skill: string; ord: number }[]> {
  const sql = await sqlOn(core);
  return sql.select(
    "SELECT t.title, et.skill, et.ord FROM exam_test et JOIN test t ON t.id = et.test_id ORDER BY et.exam_id, et.ord",
  );
}

const openButton = (page: Page) => page.locator(".import-page .accent-row .btn.primary");
const card = (page: Page) => page.locator(".import-page .task-card");

/** Presses the open button and waits until the open it starts has ended: the button, disabled while it runs, is enabled again. */
async function pressOpen(page: Page): Promise<void> {
  await openButton(page).evaluate((button) => {
    const g = globalThis as any;
    g.__openEnded = false;
    const watch = new MutationObserver((records) => {
      if (records.some((r) => r.oldValue !== null) && !button.hasAttribute("disabled")) {
        g.__openEnded = true;
        watch.disconnect();
      }
    });
    watch.observe(button, { attributes: true, attributeFilter: ["disabled"], attributeOldValue: true });
  });
  await openButton(page).click();
  await expect.poll(() => page.evaluate(() => (globalThis as any).__openEnded), { message: "the open never ended" }).toBe(true);
}

/** Goes to the import page and opens the file through the open dialog. */
async function openThroughDialog(page: Page, core: Headless, path: string | null): Promise<void> {
  await page.locator(".sidebar .nav-item", { hasText: "세트 파일 열기" }).click();
  await page.locator(".import-page").waitFor();
  await core.invoke("headless|dialog", { answer: path });
  await pressOpen(page);
}

async function importThroughDialog(page: Page, core: Headless, path: string): Promise<void> {
  await openThroughDialog(page, core, path);
  await card(page).getByRole("button", { name: "라이브러리에 저장" }).click();
}

async function openedSetTitle(page: Page): Promise<string> {
  await page.locator(".practice").waitFor();
  return (await page.locator(".practice").textContent()) ?? "";
}

describe("set-file import page", () => {
  const hostileTitle = `<b>Mock</b> & <img src=x onerror="window.__injected=1">`;
  const exam = {
    format: 5,
    exam: { title: hostileTitle, band: 4 },
    author: "<i>Kim</i>",
    origin: "ai",
    verification: [
      { section: "reading", checker: "codex-cli", cross: true, line: "<script>1</script> all 10 checks passed" },
      { section: "listening", line: "" },
    ],
  };
  // Both sets skip question 2, so both warn the same way.
  const withGap = (title: string, kind: "reading" | "listening") => {
    const set = questionSet(title, kind, 2);
    const groups = (set.passages as { groups: { questions: { number: number }[] }[] }[])[0].groups;
    groups[0].questions[1].number = 3;
    return set;
  };
  const examSets = [withGap("Rivers <b>", "reading"), withGap("Campus talk", "listening")];

  it("shows the summary as text, groups the exam, opens it, and stores nothing new the second time", async () => {
    const path = file({ manifest: exam, tests: examSets });
    session = await openApp();
    const { page, core } = session;
    await openThroughDialog(page, core, path);

    expect(await card(page).locator(".section-title").textContent()).toBe(hostileTitle);
    expect(await card(page).locator("p.muted").first().textContent()).toBe(
      "모의고사 한 부 · Reading · Listening · 문항 4개 · 출처: AI 생성 · 만든 사람 <i>Kim</i>",
    );
    expect(await card(page).locator(".verify-box b").textContent()).toBe("교차 검증 (codex-cli)");
    expect(await card(page).locator(".verify-box p").allTextContents()).toEqual([
      "Reading: <script>1</script> all 10 checks passed",
    ]);
    expect(await card(page).locator(".import-warning").allTextContents()).toEqual([
      "주의: 문항 번호가 연속되지 않습니다 (3 앞).",
    ]);
    expect(await card(page).locator("img, b:not(.verify-box > b), i, script").count()).toBe(0);
    expect(await counts(core)).toEqual({ tests: 0, questions: 0, exams: 0 });

    await card(page).getByRole("button", { name: "라이브러리에 저장" }).click();
    await page.locator(".exam-view h1").waitFor();
    expect(await page.locator(".exam-view h1").textContent()).toBe(hostileTitle);
    const stored = await counts(core);
    expect(stored).toEqual({ tests: 2, questions: 4, exams: 1 });
    expect(await examMembers(core)).toEqual([
      { title: "Rivers <b>", skill: "reading", ord: 0 },
      { title: "Campus talk", skill: "listening", ord: 1 },
    ]);

    await importThroughDialog(page, core, path);
    await page.locator(".exam-view h1").waitFor();
    expect(await counts(core)).toEqual(stored);
    expect(await page.evaluate(() => (window as { __injected?: number }).__injected)).toBeUndefined();
  });

  it("stores the new set, reuses the known one and makes the exam from both in file order", async () => {
    const known = questionSet("Known set");
    const fresh = taskSet("New task", "writing");
    const knownFile = file({ tests: [known] });
    const bothFile = file({ manifest: { format: 1, exam: { title: "Pair" } }, tests: [fresh, known] });
    session = await openApp();
    const { page, core } = session;

    await importThroughDialog(page, core, knownFile);
    expect(await openedSetTitle(page)).toContain("Known set");
    expect(await counts(core)).toEqual({ tests: 1, questions: 3, exams: 0 });

    await importThroughDialog(page, core, bothFile);
    await page.locator(".exam-view h1").waitFor();
    expect(await page.locator(".exam-view h1").textContent()).toBe("Pair");
    expect(await counts(core)).toEqual({ tests: 2, questions: 3, exams: 1 });
    expect(await examMembers(core)).toEqual([
      { title: "New task", skill: "writing", ord: 0 },
      { title: "Known set", skill: "reading", ord: 1 },
    ]);
  });

  it("refuses a file whose second set has five errors, showing three, and stores nothing", async () => {
    const path = file({ tests: [questionSet("Fine"), fiveErrorSet("Broken")] });
    session = await openApp();
    const { page, core } = session;
    await openThroughDialog(page, core, path);
    const option = (n: number) => `${n}번: 선택지는 A–D 네 개여야 합니다.`;
    await expect
      .poll(() => page.locator(".import-page p.error").textContent())
      .toBe(`세트 파일이 올바르지 않습니다: ${option(1)} / ${option(2)} / ${option(3)}`);
    expect(await card(page).count()).toBe(0);
    expect(await counts(core)).toEqual({ tests: 0, questions: 0, exams: 0 });
  });

  it("leaves the page as it was when the dialog is cancelled", async () => {
    const path = file({ tests: [questionSet("Kept")] });
    session = await openApp();
    const { page, core } = session;
    await openThroughDialog(page, core, path);
    expect(await card(page).locator(".section-title").textContent()).toBe("Kept");

    await core.invoke("headless|dialog", { answer: null });
    await pressOpen(page);
    expect(await openButton(page).isEnabled()).toBe(true);
    expect(await card(page).locator(".section-title").textContent()).toBe("Kept");
    expect(await page.locator(".import-page p.error").count()).toBe(0);
  });

  it("opens the set file named on the command line and imports it", async () => {
    const path = file({ manifest: { format: 2, title: "From the command line" }, tests: [questionSet("Only set")] });
    session = await openApp({ args: [path] });
    const { page, core } = session;
    await expect.poll(() => page.locator("main.main h1").textContent()).toBe("세트 파일 열기");
    await card(page).waitFor();
    expect(await card(page).locator(".section-title").textContent()).toBe("From the command line");
    expect(await page.locator(".nav-item.active").textContent()).toBe("세트 파일 열기");

    await card(page).getByRole("button", { name: "라이브러리에 저장" }).click();
    expect(await openedSetTitle(page)).toContain("Only set");
    expect(await counts(core)).toEqual({ tests: 1, questions: 3, exams: 0 });
  });

  it("reads a path handed over again afresh: a file cut short, then whole, shows the whole file's card", async () => {
    const path = file({ manifest: { format: 2, title: "Downloaded at last" }, tests: [questionSet("Whole set")] });
    const whole = readFileSync(path);
    // A download not yet finished: the file ends before its zip directory.
    writeFileSync(path, whole.subarray(0, Math.floor(whole.length / 2)));
    session = await openApp();
    const { page, core } = session;
    const handOver = () => core.invoke("headless|second_launch", { args: ["quarrow-app", path], cwd: "/" });
    await handOver();
    await expect.poll(() => page.locator(".import-page p.error").textContent()).toBe("세트 파일이 손상되었습니다: 파일이 중간에 잘려 있습니다.");

    writeFileSync(path, whole);
    await handOver();
    await card(page).waitFor();
    expect(await card(page).locator(".section-title").textContent()).toBe("Downloaded at last");
    expect(await page.locator(".import-page p.error").count()).toBe(0);
  });

  it("shows the reader's refusal of a file that is not a set file", async () => {
    const path = `${folder}/empty.vrno`;
    writeFileSync(path, "");
    session = await openApp({ args: [path] });
    const { page } = session;
    await expect.poll(() => page.locator(".import-page p.error").textContent()).toBe("lintaVARNO 세트 파일이 아닙니다.");
    expect(await card(page).count()).toBe(0);
  });
});
