// The archived-audio player in headless Chromium against quarrow-headless,
// mounted alone on a test-only page built from browser-tests/audioPlayerPage.
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { withLengthFrame } from "../data/mp3Length";
import { silentMp3Bytes, wavBytes } from "../test-support/setFile";
import { nextFrames, openApp, type AppSession } from "./harness";
import { playerControls, urlPlays } from "./playerProbes";
import { buildTestPage } from "./testPage";

const pagePath = "/browser-tests/audioPlayerPage/index.html";
let pageDir: string;
let session: AppSession | undefined;

beforeAll(async () => {
  pageDir = await buildTestPage(pagePath, "quarrow-audio-page-");
}, 120_000);

afterAll(() => rmSync(pageDir, { recursive: true, force: true }));

afterEach(async () => {
  await session?.close();
  session = undefined;
});

/** Opens the test page with the audio archived first; resolves with the archived names. */
async function openWithAudio(files: { command: string; bytes: Uint8Array }[]): Promise<string[]> {
  const names: string[] = [];
  session = await openApp({
    pageDir,
    path: `${pagePath}#`,
    setup: async (core) => {
      for (const file of files) names.push((await core.invoke(file.command, file.bytes)) as string);
    },
  });
  return names;
}

const showSource = (page: Page, name: string) => page.evaluate((n) => (location.hash = n), name);

/** The player's element once it is shown: its source and what it loads before a play. */
async function shownAudio(page: Page): Promise<{ src: string; preload: string }> {
  const audio = page.locator(".audio-player audio");
  await audio.waitFor({ state: "attached" });
  return audio.evaluate((a: HTMLAudioElement) => ({ src: a.src, preload: a.preload }));
}

/** The player's own controls. */
const controls = (page: Page) => playerControls(page.locator(".audio-player"));

describe("audio player", () => {
  it.each([
    ["an MP3 without a length frame", "archive_sample_audio", silentMp3Bytes(4), "0:04"],
    ["an MP3 with a length frame", "archive_sample_audio", withLengthFrame(silentMp3Bytes(65)), "1:05"],
    ["a WAV recording", "save_recording", wavBytes(3), "0:03"],
  ])("shows the length and the seek bar of %s before any play, and plays on the first press", async (_label, command, bytes, length) => {
    const [name] = await openWithAudio([{ command, bytes }]);
    const { page } = session!;
    await showSource(page, name);
    await expect.poll(() => controls(page)).toMatchObject({ button: "재생", time: `0:00 / ${length}`, seekEnabled: true, played: false, nativeControls: false });
    const [minutes, seconds] = length.split(":").map(Number);
    expect((await controls(page)).seekMax).toBeCloseTo(minutes * 60 + seconds, 1);
    // The clip is not loaded ahead of the first press (Chromium loads a blob anyway; the window test reads WebKit's state).
    const { src, preload } = await shownAudio(page);
    expect(src).toMatch(/^blob:/);
    expect(preload).toBe("none");

    // The slider moves the clip before any play.
    await page.locator(".audio-player .audio-seek").fill("1");
    await expect.poll(async () => (await controls(page)).time).toBe(`0:01 / ${length}`);
    // The first press plays from there; the second pauses.
    await page.locator(".audio-player .play-toggle").click();
    await expect.poll(async () => (await controls(page)).button).toBe("일시 정지");
    // The press relabels the button: its tooltip is the page's own, which the press takes away, never a title.
    expect(await page.locator(".audio-player .play-toggle").getAttribute("title")).toBeNull();
    expect(await page.locator(".audio-player .play-toggle").getAttribute("data-tip")).toBe("일시 정지");
    expect(await page.locator(".page-tip").count()).toBe(0);
    await expect.poll(() => page.locator(".audio-player audio").evaluate((a: HTMLAudioElement) => a.currentTime)).toBeGreaterThan(1);
    await page.locator(".audio-player .play-toggle").click();
    await expect.poll(async () => (await controls(page)).button).toBe("재생");
    // The browser's own favicon request is the only resource allowed to fail.
    expect(session!.consoleErrors.filter((e) => !e.startsWith("Failed to load resource"))).toEqual([]);
  });

  it("keeps a seek made the moment the controls show, before the player has settled, and plays from it", async () => {
    const [name] = await openWithAudio([{ command: "save_recording", bytes: wavBytes(3) }]);
    const { page } = session!;
    // The slider moves as soon as it is drawn usable: in the task that shows it, before any later one of the player's.
    await page.evaluate(() => {
      new MutationObserver((_records, observer) => {
        const seek = document.querySelector<HTMLInputElement>(".audio-player .audio-seek");
        if (!seek || seek.disabled || Number(seek.max) <= 0) return;
        observer.disconnect();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(seek, "2");
        seek.dispatchEvent(new Event("input", { bubbles: true }));
      }).observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    await showSource(page, name);
    await expect.poll(async () => (await controls(page)).time).toBe("0:02 / 0:03");
    await nextFrames(page);
    expect((await controls(page)).time).toBe("0:02 / 0:03");
    await page.locator(".audio-player .play-toggle").click();
    await expect.poll(() => page.locator(".audio-player audio").evaluate((a: HTMLAudioElement) => a.currentTime)).toBeGreaterThanOrEqual(2);
  });

  it("skips within the audio and changes the speed", async () => {
    const [name] = await openWithAudio([{ command: "save_recording", bytes: wavBytes(12) }]);
    const { page } = session!;
    await showSource(page, name);
    const shown = async () => (await controls(page)).time;
    await expect.poll(shown).toBe("0:00 / 0:12");
    const audio = page.locator(".audio-player audio");
    const time = () => audio.evaluate((a: HTMLAudioElement) => a.currentTime);

    // Before any play the skips move the position shown, and the play starts there.
    await page.locator(".audio-player .audio-seek").fill("2");
    await page.getByTitle("5초 앞으로").click();
    await expect.poll(shown).toBe("0:07 / 0:12");
    await page.getByTitle("5초 뒤로").click();
    await page.getByTitle("5초 앞으로").click();
    await expect.poll(shown).toBe("0:07 / 0:12");
    await page.locator(".audio-player .play-toggle").click();
    await expect.poll(time).toBeGreaterThan(7);
    await page.locator(".audio-player .play-toggle").click();
    await expect.poll(async () => (await controls(page)).button).toBe("재생");

    // Once loaded, they move the clip itself.
    await audio.evaluate((a: HTMLAudioElement) => (a.currentTime = 2));
    await page.getByTitle("5초 앞으로").click();
    await expect.poll(time).toBeCloseTo(7, 1);
    await page.getByTitle("5초 뒤로").click();
    await expect.poll(time).toBeCloseTo(2, 1);
    await page.getByTitle("5초 뒤로").click();
    await expect.poll(time).toBe(0);

    const rates = page.locator(".audio-player .segmented button");
    expect(await rates.allTextContents()).toEqual(["0.75×", "1×", "1.25×", "1.5×"]);
    expect(await page.locator(".segmented button.on").textContent()).toBe("1×");
    await rates.nth(3).click();
    await expect.poll(() => page.locator(".segmented button.on").textContent()).toBe("1.5×");
    await expect.poll(() => audio.evaluate((a: HTMLAudioElement) => a.playbackRate)).toBe(1.5);
  });

  it("saves a recording as MP3 where the learner chooses, and shows a failed save", async () => {
    const [name] = await openWithAudio([{ command: "save_recording", bytes: wavBytes(2, 16000) }]);
    const { page, core } = session!;
    await showSource(page, name);
    await shownAudio(page);
    const dest = join(core.home, "saved answer.mp3");
    await core.invoke("headless|dialog", { answer: dest });
    const button = page.locator(".audio-player .save-audio");
    expect(await button.textContent()).toBe(" MP3 저장");
    expect(await button.getAttribute("data-tip")).toBe("이 음성을 MP3 파일로 저장");
    await button.click();
    await expect.poll(() => page.locator(".audio-player p.muted").textContent()).toBe(`저장했습니다: ${dest}`);
    // The tooltip does not cover the saved line while the pointer stays on the button.
    await new Promise((r) => setTimeout(r, 1500));
    expect(await page.locator(".page-tip").count()).toBe(0);
    await page.mouse.move(0, 0);
    await button.hover();
    await expect.poll(() => page.locator(".page-tip").textContent()).toBe("이 음성을 MP3 파일로 저장");
    const mp3 = readFileSync(dest);
    expect([mp3[0], mp3[1] & 0xe0]).toEqual([0xff, 0xe0]);

    await core.invoke("headless|dialog", { answer: join(dest, "below.mp3") });
    await button.click();
    await expect
      .poll(() => page.locator("p.error").textContent())
      .toMatch(/^음성을 불러오지 못했습니다: 파일을 저장하지 못했습니다: /);
  });

  it("shows a load failure in place of the player", async () => {
    await openWithAudio([]);
    const { page } = session!;
    const missing = `aud-${"a".repeat(32)}.mp3`;
    await showSource(page, missing);
    await expect
      .poll(() => page.locator("p.error").textContent())
      .toBe(`음성을 불러오지 못했습니다: 보관된 음성을 찾을 수 없습니다: ${missing}`);
    expect(await page.locator(".audio-player").count()).toBe(0);
  });

  it("revokes the old source's URL when the source changes and when the player goes", async () => {
    const [first, second] = await openWithAudio([
      { command: "save_recording", bytes: wavBytes(1) },
      { command: "save_recording", bytes: wavBytes(2) },
    ]);
    const { page } = session!;
    await showSource(page, first);
    await expect.poll(async () => (await controls(page)).time).toBe("0:00 / 0:01");
    const firstUrl = (await shownAudio(page)).src;

    await showSource(page, second);
    await expect.poll(async () => (await controls(page)).time).toBe("0:00 / 0:02");
    const secondUrl = (await shownAudio(page)).src;
    expect(secondUrl).not.toBe(firstUrl);
    await expect.poll(() => urlPlays(page, firstUrl)).toBe(false);
    expect(await urlPlays(page, secondUrl)).toBe(true);

    await showSource(page, "");
    await page.locator("#no-player").waitFor();
    await expect.poll(() => urlPlays(page, secondUrl)).toBe(false);
  });
});
