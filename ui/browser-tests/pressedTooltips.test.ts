// Buttons whose press relabels them or opens something (the two-click delete,
// the players' print buttons, toggles and save buttons, the backup buttons that
// open the file manager or a save dialog) in headless Chromium
// against quarrow-headless: they carry no title, whose tooltip the window's web
// view would keep beside the new label or over what the press opened; the
// page's own tooltip shows on hover, goes with the press and comes back, with
// the button's current text, once the pointer has left and returned. With
// QUARROW_SCREENSHOTS set to a folder, the armed delete button and its tooltip
// are saved there.
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { tipDelayMs } from "../common/pressedTitle";
import { openApp, type AppSession } from "./harness";
import { insertSet, sqlOn } from "./librarySetup";

let app: AppSession;
let page: Page;

const printTip = "과제와 모범 답안 인쇄 (쓰던 답안이 있으면 함께)";

beforeAll(async () => {
  app = await openApp({
    viewport: { width: 1100, height: 700 },
    setup: async (core) => {
      const sql = await sqlOn(core);
      await insertSet(sql, { title: "Reef Reading", kind: "reading", origin: "ai", questions: 3 });
      await insertSet(sql, { title: "Essay Task", kind: "writing", origin: "mine", questions: 0 });
      await insertSet(sql, { title: "Talk Task", kind: "speaking", origin: "mine", questions: 0 });
    },
  });
  page = app.page;
}, 120_000);

afterAll(async () => {
  await app?.close();
});

const tip = () => page.locator(".page-tip");

async function screenshot(name: string): Promise<void> {
  const folder = process.env.QUARROW_SCREENSHOTS;
  if (folder) await page.screenshot({ path: join(folder, `${name}.png`) });
}

/** Long enough for a tooltip that was going to show to have shown. */
const pastTipDelay = () => new Promise((r) => setTimeout(r, tipDelayMs * 2.5));

/** Moves the pointer off the button and back onto it. */
async function reenter(button: Locator): Promise<void> {
  await page.mouse.move(1, 1);
  await button.hover();
}

async function expectTip(text: string): Promise<void> {
  await expect.poll(() => tip().textContent()).toBe(text);
}

async function expectNoTip(): Promise<void> {
  await expect.poll(() => tip().count()).toBe(0);
  await pastTipDelay();
  expect(await tip().count()).toBe(0);
}

/**
 * Hovers the button until its drawn tooltip shows `before`, presses it with the
 * pointer staying on it (no title, no tooltip), then leaves and returns:
 * the tooltip shows `after`, or none when `after` is null.
 */
async function pressAndCheck(button: Locator, before: string, after: string | null): Promise<void> {
  await reenter(button);
  expect(await button.getAttribute("title")).toBeNull();
  await expectTip(before);
  await button.click();
  expect(await button.getAttribute("title")).toBeNull();
  await expectNoTip();
  await reenter(button);
  if (after === null) await expectNoTip();
  else await expectTip(after);
  expect(await button.getAttribute("title")).toBeNull();
}

async function openSet(title: string): Promise<void> {
  await page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).first().click();
  await page.locator(".set-row", { hasText: title }).click();
  await page.locator(".practice .player-bar").waitFor();
}

async function leave(): Promise<void> {
  await page.locator(".player-bar .back").click();
  await page.locator(".set-row").first().waitFor();
}

describe("the two-click delete", () => {
  it.each([
    { width: 1100, height: 700 },
    { width: 1600, height: 1000 },
  ])("shows no tooltip beside the armed label at $width × $height, and its own again once disarmed", async (size) => {
    await page.setViewportSize(size);
    await page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).first().click();
    const del = page.locator(".set-row", { hasText: "Reef Reading" }).locator(".delete-btn");
    await pressAndCheck(del, "삭제", null);
    expect(await del.textContent()).toBe("삭제 확인");
    expect(await del.getAttribute("aria-label")).toBe("삭제 확인");
    await screenshot(`armed-delete-${size.width}`);
    await page.locator(".lib-head h1").click();
    await expect.poll(() => del.textContent()).not.toBe("삭제 확인");
    await reenter(del);
    await expectTip("삭제");
    await screenshot(`delete-tip-${size.width}`);
    expect(await del.getAttribute("aria-label")).toBe("삭제");
    await page.setViewportSize({ width: 1100, height: 700 });
  });
});

describe("the task player", () => {
  it.each(["Essay Task", "Talk Task"])("drops the print button's tooltip on the press that opens the print window (%s)", async (title) => {
    await openSet(title);
    await pressAndCheck(page.locator(".task-print"), printTip, printTip);
    await leave();
  });

  it("shows the clock button's and the save button's new text only after the pointer returns", async () => {
    await openSet("Essay Task");
    const clock = page.locator(".clock-toggle");
    await pressAndCheck(clock, "시계 시작", "시계 멈춤");
    expect(await clock.getAttribute("aria-label")).toBe("시계 멈춤");
    await page.locator(".task-answer").fill("Buses first.");
    const save = page.locator(".save-btn");
    const saveTip = "쓰던 답안을 저장합니다. 목록으로 나갔다가 다시 열면 이어서 쓸 수 있습니다.";
    await pressAndCheck(save, saveTip, saveTip);
    await expect.poll(() => save.textContent()).toMatch(/^임시저장됨 · /);
    await leave();
  });
});

describe("the test player", () => {
  it("drops the tooltip of the exam toggle, the save button and the question's flag and report on their press", async () => {
    await openSet("Reef Reading");
    await pressAndCheck(page.locator(".exam-toggle"), "실전 모드로 바꾸기 (사전 끄기)", "실전 모드: 사전을 쓸 수 없습니다");
    const saveTip = "지금까지 푼 내용을 저장합니다. 목록으로 나갔다가 이어 풀 수 있습니다.";
    await pressAndCheck(page.locator(".save-btn"), saveTip, saveTip);
    const flag = page.locator(".question").first().locator(".flag-btn");
    await pressAndCheck(flag, "나중에 보기", "나중에 보기 해제");
    expect(await flag.getAttribute("aria-label")).toBe("나중에 보기 해제");
    const report = page.locator(".question").first().locator(".report-btn");
    await pressAndCheck(report, "문제가 이상해요: 신고하면 채점에서 뺍니다", "신고 취소 (다시 채점에 넣기)");
    expect(await report.getAttribute("aria-label")).toBe("신고 취소 (다시 채점에 넣기)");
    await leave();
  });
});

describe("the backup settings", () => {
  it("drop the tooltip of the buttons that open the file manager and the save dialog", async () => {
    await page.getByRole("button", { name: "설정" }).click();
    await page.locator(".settings-tabs button", { hasText: "데이터" }).click();
    await page.locator(".backup-path").waitFor();
    await pressAndCheck(page.locator(".backup-location button"), "폴더 열기", "폴더 열기");
    // The save dialog is cancelled: the button stays as it was.
    await app.core.invoke("headless|dialog", { answer: null });
    const write = page.getByRole("button", { name: "백업 파일 만들기" });
    await pressAndCheck(write, "모든 데이터를 .zip 하나로 저장합니다.", "모든 데이터를 .zip 하나로 저장합니다.");
    await expect.poll(() => write.isEnabled()).toBe(true);
  });
});
