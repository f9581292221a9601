// Screens other than home load when first shown; a screen whose code fails to
// arrive shows the page's error panel like any failing screen.
import { afterEach, describe, expect, it } from "vitest";
import { openApp, type AppSession } from "./harness";

let session: AppSession | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
});

describe("screens loaded on demand", () => {
  it("loads a screen only when chosen, and shows a failed load as the error panel", async () => {
    const requested: string[] = [];
    session = await openApp({
      beforeLoad: async (page) => {
        page.on("request", (r) => requested.push(new URL(r.url()).pathname));
        await page.route(/\/assets\/SettingsPage-[^/]*\.js$/, (route) => route.fulfill({ status: 404, body: "" }));
      },
    });
    const { page } = session;
    await page.locator(".home .tile-value").first().waitFor();
    expect(requested.filter((p) => /RecordsPage|SettingsPage/.test(p))).toEqual([]);

    await page.getByRole("button", { name: "학습 기록" }).click();
    await page.locator(".records").waitFor();
    expect(requested.filter((p) => p.includes("RecordsPage")).length).toBeGreaterThan(0);

    await page.getByRole("button", { name: "설정" }).click();
    const panel = page.getByRole("alert");
    await panel.waitFor();
    expect(await panel.locator("h1").textContent()).toBe("이 화면을 보여 주지 못했습니다");
    await panel.getByRole("button", { name: "홈으로" }).click();
    await page.locator(".home").waitFor();
  });
});
