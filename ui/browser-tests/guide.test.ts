// The guide page in headless Chromium against quarrow-headless: tabs, the
// picture strip, the exam and resources tabs, and links reaching the opener.
import { afterEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openApp, type AppSession } from "./harness";

let session: AppSession | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
});

async function openGuide(options: { showPhotos?: boolean } = {}): Promise<AppSession> {
  const s = await openApp();
  if (options.showPhotos === false) {
    await s.page.evaluate(() => localStorage.setItem("quarrow.prefs", JSON.stringify({ showPhotos: false })));
    await s.page.reload();
  }
  await s.page.getByRole("button", { name: "TOEFL 가이드" }).click();
  await s.page.locator(".guide-page").waitFor();
  return s;
}

const tab = (page: Page, name: string) => page.locator(".guide-tabs:not(.small) .guide-tab", { hasText: name });
const banner = (page: Page) => page.locator(".photo-banner");

async function bannerShows(page: Page): Promise<{ caption: string; src: string }> {
  return {
    caption: (await banner(page).locator(".photo-credit").textContent()) ?? "",
    src: (await banner(page).locator("img").getAttribute("src")) ?? "",
  };
}

/** The urls the headless core was asked to open, in order. */
function openedUrls(s: AppSession): string[] {
  return [...s.core.stderr.matchAll(/^open url: (.*)$/gm)].map((m) => m[1]);
}

describe("guide page", () => {
  it("shows the tabs, each tab's content and the picture for the tab or skill", async () => {
    session = await openGuide();
    const { page } = session;
    expect(await page.locator("main.main h1").textContent()).toBe("TOEFL 가이드");
    expect(await page.locator(".guide-tabs:not(.small) .guide-tab").allTextContents()).toEqual([
      "소개", "점수 해석", "영역별 대비", "시험 당일", "접수·비용", "추천 자료", "앱 사용법",
    ]);
    expect(await page.locator(".guide-tab.on").textContent()).toBe("소개");
    expect(await page.locator(".facts th").allTextContents()).toEqual(["Reading", "Listening", "Writing", "Speaking"]);
    expect(await page.locator(".facts td").first().textContent()).toBe(
      "약 30분 · 약 50문항(채점 35문항) · Complete the Words, Read in Daily Life, Read an Academic Passage",
    );
    expect(await page.locator(".guide-block li").count()).toBe(7);
    const overview = await bannerShows(page);
    expect(overview.caption).toMatch(/^Lecture hall · Photo by /);
    // The picture is a page file that loads.
    expect(await banner(page).locator("img").evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    expect(await banner(page).getAttribute("aria-hidden")).toBe("true");

    await tab(page, "영역별 대비").click();
    await expect.poll(() => page.locator(".guide-tabs.small .guide-tab").allTextContents()).toEqual(["Listening", "Reading", "Writing", "Speaking"]);
    await expect.poll(() => page.locator(".guide-tabs.small .guide-tab.on").textContent()).toBe("Listening");
    await page.locator(".guide-tabs.small .guide-tab", { hasText: "Writing" }).click();
    await expect.poll(async () => (await bannerShows(page)).caption).toMatch(/^Writing · /);
    await expect.poll(() => page.locator(".facts th").allTextContents()).toEqual(["Build a Sentence", "Write an Email", "Academic Discussion"]);

    await tab(page, "소개").click();
    await expect.poll(() => bannerShows(page)).toEqual(overview);

    await tab(page, "점수 해석").click();
    await expect.poll(() => page.locator(".band-table").count()).toBe(3);
    const firstTable = page.locator(".band-table").first();
    expect(await firstTable.locator("tbody tr").first().textContent()).toBe("95–100%6.0");
    expect(await firstTable.locator("tbody tr").last().textContent()).toBe("0–9%1.0");
    expect(await page.locator(".band-meanings tr").count()).toBe(6);

    await tab(page, "시험 당일").click();
    await expect.poll(async () => (await bannerShows(page)).caption).toMatch(/^Test day · /);

    await tab(page, "앱 사용법").click();
    await expect.poll(() => page.locator(".guide-block .section-title").count()).toBe(7);
    // The data folder as the core resolves it: here under the test's own XDG_DATA_HOME.
    await page.locator(".guide-block li", { hasText: `데이터 폴더(${session.core.dataDir})에 있습니다.` }).waitFor();
    expect(await page.locator(".guide-page").textContent()).not.toContain(".local/share");

    // Leaving and coming back starts on the overview again.
    await page.getByRole("button", { name: "홈" }).click();
    await page.getByRole("button", { name: "TOEFL 가이드" }).click();
    await expect.poll(() => page.locator(".guide-tab.on").textContent()).toBe("소개");
  });

  it("shows no picture on any tab while pictures are off", async () => {
    session = await openGuide({ showPhotos: false });
    const { page } = session;
    for (const name of ["소개", "점수 해석", "영역별 대비", "시험 당일", "접수·비용", "추천 자료", "앱 사용법"]) {
      await tab(page, name).click();
      await expect.poll(() => tab(page, name).getAttribute("class")).toContain("on");
      expect(await banner(page).count()).toBe(0);
    }
  });

  it("opens the exam's and resources' links, and the foot link, through the opener", async () => {
    session = await openGuide();
    const { page } = session;
    await tab(page, "접수·비용").click();
    await expect.poll(() => page.locator(".guide-notice").textContent()).toBe(
      "2026-10-28 기준 안내입니다. 응시료·일정·시험장은 나라마다 다르고 수시로 바뀌므로, 아래 공식 링크의 접수 화면에서 확인하십시오.",
    );
    expect(await page.locator(".fee-notes li").count()).toBe(3);
    expect(await page.locator(".fee-table, .center-table").count()).toBe(0);
    expect(await page.locator(".link-title").allTextContents()).toEqual(["TOEFL 공식 사이트 (ETS)", "TOEFL iBT 시험 구성", "TOEFL 계정·접수 (ETS)"]);
    await page.locator(".link-row", { hasText: "TOEFL iBT 시험 구성" }).click();

    await tab(page, "추천 자료").click();
    await expect.poll(() => page.locator(".link-row").count()).toBe(7);
    await page.locator(".link-row", { hasText: "Build a Sentence 연습" }).click();
    await page.locator(".guide-foot .link-btn").click();

    await expect.poll(() => openedUrls(session!).length).toBe(3);
    const [content, video, foot] = openedUrls(session);
    expect(content).toMatch(/^https:\/\//);
    expect(new URL(video).protocol).toBe("https:");
    expect(new URL(video).searchParams.get("search_query")).toBe("TOEFL Build a Sentence practice");
    expect(foot).toBe("https://www.ets.org/toefl.html");
    // Nothing was loaded in the page itself.
    expect(page.context().pages()).toHaveLength(1);
    expect(new URL(page.url()).pathname).toBe("/index.html");
  });

  it("only warns when the opener fails, and never loads the address in a page", async () => {
    session = await openApp({
      beforeLoad: async (page) => {
        await page.addInitScript(() => {
          const g = globalThis as any;
          const inner = g.__quarrowTransport;
          g.__quarrowTransport = {
            invoke: (cmd: string, args?: unknown) =>
              cmd === "opener|open_url" ? Promise.reject(new Error("no browser")) : inner.invoke(cmd, args),
            listen: inner.listen,
          };
        });
      },
    });
    const { page } = session;
    const warnings: string[] = [];
    page.on("console", (m) => {
      if (m.type() === "warning") warnings.push(m.text());
    });
    await page.getByRole("button", { name: "TOEFL 가이드" }).click();
    await tab(page, "추천 자료").click();
    await page.locator(".link-row").first().click();
    await expect.poll(() => warnings.some((w) => w.includes("could not open the link"))).toBe(true);
    expect(page.context().pages()).toHaveLength(1);
    expect(session.consoleErrors.filter((e) => !e.startsWith("Failed to load resource"))).toEqual([]);
  });
});
