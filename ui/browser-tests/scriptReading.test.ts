// Reading scripts aloud: the order, voices and pitches of the utterances,
// against a recording stand-in for the window's speech synthesis.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { bundleModule } from "./bundle";
import { launchBrowser } from "./harness";

let browser: Browser;
let page: Page;
let bundle: string;

beforeAll(async () => {
  bundle = await bundleModule("player/scriptReading.ts", "scriptReading");
  browser = await launchBrowser();
  page = await browser.newPage();
});
afterAll(async () => {
  await browser?.close();
});

/** A blank page whose speech synthesis has the given voices and records what it is asked to say. */
async function load(voices: { name: string; lang: string }[]): Promise<void> {
  await page.setContent("<p>speech</p>");
  await page.evaluate((voices) => {
    const spoken: { text: string; voice: string | null; pitch: number; lang: string; at: number }[] = [];
    (window as any).spoken = spoken;
    const synth = {
      getVoices: () => voices,
      cancel() {},
      speak(u: any) {
        spoken.push({ text: u.text, voice: u.voice?.name ?? null, pitch: u.pitch, lang: u.lang, at: performance.now() });
        // The line "fails" says so with an error instead of an end.
        setTimeout(() => (u.text === "fails" ? u.onerror?.({}) : u.onend?.({})), 10);
      },
    };
    Object.defineProperty(window, "speechSynthesis", { value: synth, configurable: true });
    // The real utterance accepts only the engine's own voice objects.
    (window as any).SpeechSynthesisUtterance = class {
      lang = "";
      pitch = 1;
      rate = 1;
      voice: unknown = null;
      onend: ((e: unknown) => void) | null = null;
      onerror: ((e: unknown) => void) | null = null;
      constructor(public text: string) {}
    };
  }, voices);
  await page.addScriptTag({ content: bundle });
}

async function speak(script: string): Promise<{ text: string; voice: string | null; pitch: number; lang: string; at: number }[]> {
  return page.evaluate(
    (script) =>
      new Promise((resolve) => {
        const m = (window as any).scriptReading;
        m.speakLines(m.splitScriptLines(script), () => resolve((window as any).spoken));
      }),
    script,
  );
}

describe("script reading", () => {
  it("with one English voice, two speakers differ by pitch; lines follow 300 ms apart", async () => {
    await load([
      { name: "Deutsch", lang: "de-DE" },
      { name: "Flite", lang: "en-GB" },
    ]);
    const spoken = await speak("Woman: Hello.\nMan: Hi.\nNo name here\nfails\nWoman: Bye.");
    expect(spoken.map(({ text, voice, pitch, lang }) => ({ text, voice, pitch, lang }))).toEqual([
      { text: "Hello.", voice: "Flite", pitch: 0.95, lang: "en-US" },
      { text: "Hi.", voice: "Flite", pitch: 1.25, lang: "en-US" },
      { text: "No name here", voice: "Flite", pitch: 0.95, lang: "en-US" },
      { text: "fails", voice: "Flite", pitch: 0.95, lang: "en-US" },
      { text: "Bye.", voice: "Flite", pitch: 0.95, lang: "en-US" },
    ]);
    expect(spoken[1].at - spoken[0].at).toBeGreaterThanOrEqual(300);
    // An error moves on at once, without the pause.
    expect(spoken[4].at - spoken[3].at).toBeLessThan(300);
  });

  it("with two voices, en-US voices come first and each speaker keeps a voice", async () => {
    await load([
      { name: "British", lang: "en-GB" },
      { name: "American", lang: "en-US" },
    ]);
    const spoken = await speak("A: one\nB: two\nA: three");
    expect(spoken.map((s) => [s.text, s.voice, s.pitch])).toEqual([
      ["one", "American", 1],
      ["two", "British", 1],
      ["three", "American", 1],
    ]);
  });

  it("the stop function ends the run without calling onEnd", async () => {
    await load([{ name: "Flite", lang: "en-US" }]);
    const result = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const m = (window as any).scriptReading;
          let ended = false;
          const stop = m.speakLines(m.splitScriptLines("one\ntwo\nthree"), () => (ended = true));
          setTimeout(stop, 5);
          setTimeout(() => resolve({ ended, count: (window as any).spoken.length }), 800);
        }),
    );
    expect(result).toEqual({ ended: false, count: 1 });
  });
});
