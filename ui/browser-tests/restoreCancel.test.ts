// Cancelling a restore while the core prepares it, on the data tab in headless
// Chromium against quarrow-headless: the archive holds a recording of 2 GiB of
// zeros (2 MB on disk), which takes the core seconds to unpack.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { zipBytes } from "../test-support/setFile";
import { openApp, recordCalls, type AppSession } from "./harness";

let session: AppSession | undefined;
let folder: string | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
  if (folder) rmSync(folder, { recursive: true, force: true });
  folder = undefined;
});

const sent = (page: Page, cmd: string) =>
  page.evaluate((name) => ((globalThis as any).__calls as { cmd: string }[]).filter((c) => c.cmd === name).length, cmd);

/** Saves the screen as a PNG when QUARROW_SCREENSHOTS names a folder. */
async function screenshot(page: Page, name: string): Promise<void> {
  const shots = process.env.QUARROW_SCREENSHOTS;
  if (shots) await page.screenshot({ path: join(shots, `${name}.png`) });
}

/** An archive of the study database `database` and a large recording of zeros beside it. */
function slowArchive(database: string): string {
  folder = mkdtempSync(join(tmpdir(), "quarrow-restore-cancel-"));
  const path = join(folder, "large.zip");
  writeFileSync(
    path,
    zipBytes([
      { name: "vrno.db", data: readFileSync(database) },
      { name: `raw/aud-${"0".repeat(32)}.wav`, data: { zeros: 2 ** 31 } },
    ]),
  );
  return path;
}

describe("cancelling a restore being prepared", () => {
  it.each([
    [1100, 700],
    [1600, 1000],
  ])("stops it, stages nothing, and a later restore still works at %i × %i", async (width, height) => {
    session = await openApp({ viewport: { width, height }, beforeLoad: recordCalls });
    const { page, core } = session;
    // The start-up's daily snapshot: the archive's database, and the good backup restored at the end.
    await expect.poll(async () => ((await core.invoke("backup_list_auto", { dir: null })) as unknown[]).length).toBe(1);
    const [snapshot] = (await core.invoke("backup_list_auto", { dir: null })) as { path: string }[];
    const archive = slowArchive(snapshot.path);
    await page.getByRole("button", { name: "설정" }).click();
    await page.locator(".settings-tabs button", { hasText: "데이터" }).click();

    await core.invoke("headless|dialog", { answer: archive });
    const restore = page.getByRole("button", { name: "백업에서 복원" });
    await restore.click();
    const preparing = page.locator(".restore-preparing");
    const cancel = preparing.getByRole("button", { name: "취소" });
    await expect.poll(() => preparing.getByRole("status").textContent()).toBe("백업을 확인하는 중입니다…");
    await expect.poll(() => cancel.isEnabled()).toBe(true);
    expect(await restore.isDisabled()).toBe(true);
    await screenshot(page, `restore-preparing-${width}`);

    // Pressed twice before the page can draw again: one cancel reaches the core.
    await cancel.evaluate((button: HTMLButtonElement) => {
      button.click();
      button.click();
    });
    const message = page.locator(".backup-settings p[role=status]");
    await expect.poll(() => message.textContent()).toBe("복원 준비를 취소했습니다.");
    await preparing.waitFor({ state: "detached" });
    expect(await page.locator(".restore-confirm").count()).toBe(0);
    expect(await sent(page, "restore_cancel")).toBe(1);
    expect(existsSync(join(core.dataDir, "restore-staging"))).toBe(false);
    await expect.poll(() => restore.isEnabled()).toBe(true);
    await screenshot(page, `restore-cancelled-${width}`);

    await page.getByRole("button", { name: "이 시점으로 되돌리기" }).click();
    const confirm = page.locator(".restore-confirm");
    await confirm.waitFor();
    expect(await confirm.locator("b").textContent()).toBe(await page.locator(".backup-row .row-title").textContent());
    expect(await message.count()).toBe(0);
    expect(existsSync(join(core.dataDir, "restore-staging", "vrno.db"))).toBe(true);
  });
});
