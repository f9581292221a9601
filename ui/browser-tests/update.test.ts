// The update banner in headless Chromium against quarrow-headless and a
// loopback update server: the offer, "나중에", a failed install and an install
// that ends in the core's restart.
import { readdirSync, readFileSync } from "node:fs";
import { dirname } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { answeredCalls, nextFrames, openApp, recordCalls, type AppSession } from "./harness";
import { startUpdateServer, type UpdateServer, type UpdateServerOptions } from "../test-support/updateServer";

let session: AppSession | undefined;
let server: UpdateServer | undefined;

afterEach(async () => {
  await session?.close();
  await server?.close();
  session = undefined;
  server = undefined;
});

async function openWithUpdate(options: UpdateServerOptions = {}) {
  server = await startUpdateServer(options);
  session = await openApp({ env: server.env });
  return { session, server };
}

describe("update banner", () => {
  it("offers the new version at the bottom right", async () => {
    const { session } = await openWithUpdate();
    const banner = session.page.locator(".update-banner");
    await expect.poll(() => banner.textContent()).toBe(
      "새 버전이 나왔습니다 (0.5.0). 지금 쓰는 버전은 0.4.0입니다.설치하고 다시 시작나중에",
    );
    expect(await banner.locator("strong").textContent()).toBe("새 버전이 나왔습니다");
    const box = (await banner.boundingBox())!;
    expect(box.width).toBe(320);
    expect(box.x + box.width).toBe(1440 - 20);
    expect(box.y + box.height).toBe(920 - 20);
  });

  it("hides after 나중에 for the rest of the run and drops the record", async () => {
    const { session } = await openWithUpdate();
    await session.page.getByRole("button", { name: "나중에" }).click();
    await expect.poll(() => session.page.locator(".update-banner").count()).toBe(0);
    await session.page.locator(".sidebar").getByRole("button", { name: "설정" }).click();
    await expect.poll(() => session.page.locator("main.main h1").textContent()).toBe("설정");
    expect(await session.page.locator(".update-banner").count()).toBe(0);
    // The record is gone in the core: its rid answers as unknown.
    await expect(session.core.invoke("resources|close", { rid: 1 })).rejects.toThrow("no update record 1");
  });

  it("shows the updater's text when the package fails its check, and lets the learner try again", async () => {
    const { session, server } = await openWithUpdate({ badSignature: true });
    const install = session.page.getByRole("button", { name: "설치하고 다시 시작" });
    await install.click();
    const error = session.page.locator(".update-banner .update-error");
    await expect.poll(() => error.textContent()).toBe("업데이트 파일의 서명이 맞지 않아 설치하지 않았습니다.");
    expect(await install.isEnabled()).toBe(true);
    expect(await session.page.locator(".update-progress").count()).toBe(0);
    expect(readFileSync(server.target, "utf8")).toBe("old program\n");
    expect(readdirSync(dirname(server.target))).toEqual(["quarrow-app"]);
  });

  it("downloads with progress, installs and restarts", async () => {
    const { session, server } = await openWithUpdate({ packageSize: 4 * 1024 * 1024, pieceDelayMs: 150 });
    const install = session.page.getByRole("button", { name: "설치하고 다시 시작" });
    await install.waitFor();
    // What the banner shows until the core restarts (the window would then be gone), seen from inside the page.
    await session.page.evaluate(() => {
      const g = globalThis as any;
      g.__shown = [];
      const banner = document.querySelector(".update-banner")!;
      new MutationObserver(() => {
        const progress = banner.querySelector(".update-progress")?.textContent;
        const buttons = [...banner.querySelectorAll("button")].map((b) => b.disabled);
        g.__shown.push({ progress, disabled: buttons });
      }).observe(banner, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    const restarted = new Promise<number | null>((r) => session.core.child.once("exit", r));
    await install.click();
    expect(await restarted).toBe(0);
    const shown: { progress?: string; disabled: boolean[] }[] = await session.page.evaluate(() => (globalThis as any).__shown);
    const whileInstalling = shown.filter((s) => s.progress !== undefined);
    expect(whileInstalling.length).toBeGreaterThan(0);
    expect(whileInstalling.every((s) => s.disabled.every(Boolean))).toBe(true);
    expect(whileInstalling.every((s) => /^내려받는 중( \d{1,3}%|…)$/.test(s.progress!))).toBe(true);
    const percentages = new Set(whileInstalling.map((s) => s.progress).filter((t) => /\d%$/.test(t!)));
    expect(percentages.size).toBeGreaterThan(1);
    expect(session.core.events.at(-1)?.event).toBe("restart");
    expect(readFileSync(server.target).equals(server.package)).toBe(true);
    expect(readdirSync(dirname(server.target))).toEqual(["quarrow-app"]);
  });

  it("shows nothing when no update server is set", async () => {
    session = await openApp({ beforeLoad: recordCalls });
    const { page } = session;
    await page.locator(".sidebar").waitFor();
    // The page has its answer to the update check and has drawn since.
    await expect.poll(() => answeredCalls(page, "updater|check")).toBe(1);
    await nextFrames(page);
    expect(await page.locator(".update-banner").count()).toBe(0);
    // The browser's own favicon request aside, nothing failed or was logged as an error.
    expect(session.consoleErrors.filter((e) => !e.startsWith("Failed to load resource"))).toEqual([]);
  });
});
