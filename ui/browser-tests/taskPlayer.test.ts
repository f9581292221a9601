// The task player in headless Chromium against quarrow-headless: typed answers
// and their feedback from a stand-in `claude`, recordings from Chromium's fake
// microphone evaluated by a loopback Gemini server, the recorder's limits on
// Playwright's clock, and the failures that must keep the learner's work.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { raterSystemPrompt } from "../ai/feedback";
import { defaultAiSettings } from "../ai/settings";
import { StandinTools } from "../ai/standins";
import { formatMinSec, speakingRaterPrompt, speakingTaskPrompt, speechSetupMissingText } from "../player/taskHelpers";
import { GeminiServer, inlineAudio } from "../test-support/geminiServer";
import { PrivateKeyring } from "../test-support/keyring";
import { wavBytes } from "../test-support/setFile";
import { bundleModule } from "./bundle";
import { openApp, type AppSession } from "./harness";
import { sqlOn, type SqlRunner } from "./librarySetup";
import { playerControls, urlPlays } from "./playerProbes";

let app: AppSession;
let page: Page;
let sql: SqlRunner;
let tools: StandinTools;
let keyring: PrivateKeyring;
let gemini: GeminiServer;
let micDir: string;
const ids = { writing: 0, speaking: 0, pressWriting: 0, pressSpeaking: 0, typed: 0 };

const feedback = {
  overall: 4.3,
  summary: "논지가 분명합니다.",
  criteria: [{ name: "Elaboration", band: 4, comment: "예시가 구체적입니다." }],
  strengths: ["명확한 입장"],
  improvements: ["연결어"],
  corrections: [{ original: "more better", suggestion: "better", note: "비교급 중복" }],
};

async function insertTaskSet(title: string, kind: "writing" | "speaking", tasks: string[]): Promise<number> {
  const id = await sql.run("INSERT INTO test (title, kind, content_hash) VALUES ($1, $2, $3)", [title, kind, `hash-${title}`]);
  for (const [i, task] of tasks.entries()) {
    await sql.run("INSERT INTO passage (test_id, ord, title, body_html) VALUES ($1, $2, $3, $4)", [
      id,
      i,
      task,
      `<p>Prompt of ${task}.</p>`,
    ]);
  }
  return id;
}

beforeAll(async () => {
  tools = new StandinTools();
  keyring = await PrivateKeyring.start();
  gemini = await GeminiServer.start();
  micDir = mkdtempSync(join(tmpdir(), "quarrow-mic-"));
  writeFileSync(join(micDir, "tone.wav"), wavBytes(6, 48000));
  const settings = { ...defaultAiSettings(), cliPaths: { ...defaultAiSettings().cliPaths, "claude-cli": join(tools.bin, "claude") }, speechModel: "gemini-test" };
  app = await openApp({
    env: { ...tools.env, ...keyring.env, QUARROW_GEMINI_BASE_URL: gemini.base },
    fakeMicrophone: join(micDir, "tone.wav"),
    setup: async (core) => {
      sql = await sqlOn(core);
      ids.writing = await insertTaskSet("Discussion Practice", "writing", ["Academic Discussion"]);
      ids.speaking = await insertTaskSet("Speaking Practice", "speaking", ["Describe your town", "Interview 1", "Listen and Repeat 1"]);
      ids.pressWriting = await insertTaskSet("Pressed Twice Writing", "writing", ["Academic Discussion"]);
      ids.pressSpeaking = await insertTaskSet("Pressed Twice Speaking", "speaking", ["Describe your town"]);
      ids.typed = await insertTaskSet("Typed Then Pressed", "writing", ["Write an Email"]);
      await core.invoke("ai_set_key", { provider: "gemini", key: "test-key" });
    },
    beforeLoad: async (p) => {
      await p.addInitScript((text) => localStorage.setItem("quarrow.ai", text), JSON.stringify(settings));
    },
  });
  page = app.page;
}, 120_000);

afterAll(async () => {
  await app?.close();
  await gemini?.close();
  keyring?.stop();
  tools?.dispose();
  rmSync(micDir, { recursive: true, force: true });
});

async function openSet(title: string): Promise<void> {
  await page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).first().click();
  await page.locator(".set-row", { hasText: title }).click();
  await page.locator(".task-player .task-answer").waitFor();
}

async function leave(): Promise<void> {
  await page.locator(".task-player .back").click();
  await page.locator(".set-row").first().waitFor();
}

const answerBox = () => page.locator(".task-answer");
const draftRows = (setId: number) => sql.select<{ answers_json: string }>("SELECT answers_json FROM practice_draft WHERE test_id = $1", [setId]);

async function until<T>(read: () => Promise<T>, done: (value: T) => boolean, ms = 20_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (done(value) || Date.now() > end) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe("typed answers", () => {
  it("stores the answer with its words and seconds, and clears the answer and its draft", async () => {
    await openSet("Discussion Practice");
    await answerBox().fill("Cities should invest in buses first.");
    expect(await until(() => draftRows(ids.writing), (rows) => rows.length === 1)).toHaveLength(1);
    // The answer's clock has counted a second.
    await expect.poll(() => page.locator(".task-clock").textContent()).not.toContain("00:00");
    await page.getByRole("button", { name: "기록 저장" }).click();
    await page.locator(".entry").first().waitFor();
    await expect.poll(() => answerBox().inputValue()).toBe("");
    await expect.poll(() => page.locator(".task-clock").textContent()).toContain("00:00");
    const [entry] = await sql.select<{ body: string; word_count: number; duration_sec: number }>(
      "SELECT body, word_count, duration_sec FROM practice_entry e JOIN passage p ON p.id = e.passage_id WHERE p.test_id = $1",
      [ids.writing],
    );
    expect(entry).toMatchObject({ body: "Cities should invest in buses first.", word_count: 6 });
    expect(entry.duration_sec).toBeGreaterThanOrEqual(1);
    expect(await until(() => draftRows(ids.writing), (rows) => rows.length === 0)).toEqual([]);
    expect(await page.locator(".entry .entry-line").first().textContent()).toMatch(/^6단어 · 00:0\d · 눌러서 펼치기$/);
  });

  it("saves and shows the chosen tool's feedback with its provider label", async () => {
    tools.set("claude", "out", JSON.stringify({ result: "Sure.\n" + JSON.stringify(feedback), modelUsage: { "claude-test": {} } }));
    await answerBox().fill("I think more better buses help.");
    await page.getByRole("button", { name: "저장하고 AI 첨삭" }).click();
    const view = page.locator(".feedback-view");
    await view.waitFor();
    expect(await view.locator(".fb-band").textContent()).toBe("4.5");
    expect(await view.locator(".fb-footer").textContent()).toMatch(/^Claude Code · claude-test · .+ · AI 예상 점수는 실제 채점과 다를 수 있습니다\.$/);
    expect(await view.locator(".fb-corrections s").textContent()).toBe("more better");
    expect(await page.locator(".entry.open .entry-line").textContent()).toContain(" · AI 예상 Band 4.5 · 접기");
    const [call, ...more] = tools.callsSending("claude", "I think more better buses help.");
    expect(more).toEqual([]);
    expect(call.system).toBe(raterSystemPrompt);
    expect(call.input).toContain("The answer has 6 words.");
    await leave();
  });
});

describe("typing, then pressing at once", () => {
  it("stores every key typed before '기록 저장', keeps the keys typed after it in the box, and keeps them when leaving at once", async () => {
    await openSet("Typed Then Pressed");
    const typed = "Typing then pressing now, with every key of a long answer typed one by one. ".repeat(4).trim();
    // Storing the entry takes a moment, as on a slow disk, so the keys after the press land while it is stored.
    await sql.run(
      "CREATE VIEW slow_typed AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000000) SELECT count(*) AS c FROM n",
    );
    await sql.run("CREATE TRIGGER slow_typed_entry BEFORE INSERT ON practice_entry BEGIN SELECT c FROM slow_typed; END");
    try {
      await answerBox().click();
      await page.keyboard.type(typed);
      await page.getByRole("button", { name: "기록 저장" }).click();
      await page.keyboard.type("Next answer");
      await until(() => pressedEntries(ids.typed), (rows) => rows.length === 1);
    } finally {
      await sql.run("DROP TRIGGER slow_typed_entry");
      await sql.run("DROP VIEW slow_typed");
    }
    expect(await pressedEntries(ids.typed)).toMatchObject([{ body: typed, words: 60 }]);
    await expect.poll(() => answerBox().inputValue()).toBe("Next answer");
    // Left within the draft's one-second wait: leaving stores the draft.
    await leave();
    await openSet("Typed Then Pressed");
    expect(await answerBox().inputValue()).toBe("Next answer");
    expect(await page.locator(".task-notice").textContent()).toContain("임시저장한 답안을 불러왔습니다");
    await answerBox().fill("");
    await leave();
  });
});

const takePlayer = () => page.locator(".recorder .audio-player");
const takeUrl = () => page.locator(".recorder audio").evaluate((a: HTMLAudioElement) => a.src);

/** Records about `seconds` from the fake microphone; resolves once the take's player shows. */
async function recordTake(seconds: number): Promise<void> {
  await page.locator(".rec-start").click();
  await page.locator(".recorder[data-phase=recording]").waitFor();
  await page.waitForTimeout(seconds * 1000);
  await page.locator(".rec-stop").click();
  await page.locator(".rec-submit").waitFor();
  expect(await takeUrl()).toMatch(/^blob:/);
}

/** Records a take and submits it; resolves with what the take's player showed before the submit. */
async function recordAndSubmit(seconds: number): Promise<Awaited<ReturnType<typeof playerControls>>> {
  await recordTake(seconds);
  const shown = await playerControls(takePlayer());
  await page.locator(".rec-submit").click();
  return shown;
}

describe("recordings", () => {
  it("sends a 16 kHz mono WAV of the take and stores the transcript, audio and seconds", async () => {
    await openSet("Speaking Practice");
    gemini.answer(JSON.stringify({ transcript: " um, my town is quiet ", ...feedback }));
    const before = gemini.requests.length;
    const shown = await recordAndSubmit(2.2);
    await page.locator(".feedback-view").waitFor({ timeout: 20_000 });
    const request = gemini.requests[before];
    expect(gemini.requests).toHaveLength(before + 1);
    expect(request.url).toBe("/v1beta/models/gemini-test:generateContent");
    expect(request.key).toBe("test-key");
    const body = request.body as { systemInstruction: { parts: { text: string }[] }; contents: { parts: { text?: string }[] }[] };
    expect(body.systemInstruction.parts[0].text).toBe(speakingRaterPrompt);
    expect(body.contents[0].parts[1].text).toBe(speakingTaskPrompt("Describe your town", "Prompt of Describe your town."));
    const { mime, bytes } = inlineAudio(request.body);
    expect(mime).toBe("audio/wav");
    expect(bytes.toString("ascii", 0, 4)).toBe("RIFF");
    expect([bytes.readUInt16LE(22), bytes.readUInt32LE(24), bytes.readUInt16LE(34)]).toEqual([1, 16000, 16]);
    const samples = bytes.readUInt32LE(40) / 2;
    expect(bytes.length).toBe(44 + samples * 2);
    expect(samples / 16000).toBeGreaterThan(1.5);
    expect(samples / 16000).toBeLessThan(4);
    // Before it was sent, the take's own player knew its length from the WAV and offered the seek bar.
    expect(shown).toMatchObject({ button: "재생", time: `0:00 / ${formatMinSec(samples / 16000)}`, seekEnabled: true, nativeControls: false });
    expect(shown.seekMax).toBeCloseTo(samples / 16000, 2);

    const [entry] = await sql.select<{ body: string; audio: string; duration_sec: number; word_count: number }>(
      "SELECT e.body, e.audio, e.duration_sec, e.word_count FROM practice_entry e JOIN passage p ON p.id = e.passage_id WHERE p.test_id = $1 ORDER BY e.id DESC",
      [ids.speaking],
    );
    expect(entry).toMatchObject({ body: "um, my town is quiet", word_count: 5, duration_sec: Math.round(samples / 16000) });
    expect(entry.audio).toMatch(/^aud-[0-9a-f]{32}\.wav$/);
    expect(readFileSync(join(app.core.dataDir, "raw", entry.audio)).equals(bytes)).toBe(true);
    expect(await page.locator(".entry.open .entry-body").textContent()).toBe("um, my town is quiet");
    expect(await page.locator(".entry.open .entry-line").textContent()).toMatch(/^5단어 · 00:0\d · AI 예상 Band 4\.5 · 접기$/);
  });

  it("keeps the placeholder when the reply has no transcript, and still stores the feedback", async () => {
    gemini.answer(JSON.stringify(feedback));
    await page.locator(".rec-again").click();
    await recordAndSubmit(1.2);
    await until(() => page.locator(".entry").count(), (n) => n === 2);
    await page.locator(".recorder .rec-again:not([disabled])").waitFor();
    const [entry] = await sql.select<{ body: string; audio: string | null; band: number | null }>(
      `SELECT e.body, e.audio, f.band FROM practice_entry e JOIN passage p ON p.id = e.passage_id
       LEFT JOIN ai_feedback f ON f.entry_id = e.id WHERE p.test_id = $1 ORDER BY e.id DESC`,
      [ids.speaking],
    );
    expect(entry).toMatchObject({ body: "(녹음 답변 · 받아쓰기 전)", band: 4.5 });
    expect(entry.audio).not.toBeNull();
  });

  it("without a stored key sends nothing and asks for the speech setup", async () => {
    await app.core.invoke("ai_delete_key", { provider: "gemini" });
    try {
      const before = gemini.requests.length;
      const row = page.locator(".entry").first();
      await row.locator(".entry-ai").click();
      await row.locator(".entry-error").waitFor();
      expect(await row.locator(".entry-error").textContent()).toBe(speechSetupMissingText);
      expect(gemini.requests.length).toBe(before);
    } finally {
      await app.core.invoke("ai_set_key", { provider: "gemini", key: "test-key" });
    }
  });
});

describe("the take before it is sent", () => {
  it("plays in the page's own player, and its URL goes when the take is discarded, replaced or the recorder goes", async () => {
    await page.locator(".rec-again").click();
    await recordTake(1.2);
    const first = await takeUrl();
    await page.locator(".recorder .play-toggle").click();
    await expect.poll(async () => (await playerControls(takePlayer())).button).toBe("일시 정지");
    await expect.poll(() => page.locator(".recorder audio").evaluate((a: HTMLAudioElement) => a.currentTime)).toBeGreaterThan(0.3);
    await page.locator(".recorder .play-toggle").click();
    await expect.poll(async () => (await playerControls(takePlayer())).button).toBe("재생");
    // No clip anywhere on the screen falls back to the browser's own controls.
    expect(await page.locator("audio[controls], video[controls]").count()).toBe(0);

    await page.locator(".rec-again").click();
    await expect.poll(() => urlPlays(page, first)).toBe(false);
    await recordTake(1.2);
    const second = await takeUrl();
    expect(second).not.toBe(first);
    expect(await urlPlays(page, second)).toBe(true);
    await leave();
    await expect.poll(() => urlPlays(page, second)).toBe(false);
    await openSet("Speaking Practice");
  });

  it("makes no URL that outlives a recorder left while the take is still being made", async () => {
    // Rendering the take to 16 kHz is held up, so the learner leaves while the recorder is stopping.
    await page.evaluate(() => {
      const made: string[] = [];
      const state = { made, rendered: false };
      Object.assign(window, { takeState: state });
      const createUrl = URL.createObjectURL.bind(URL);
      Object.assign(window, { realCreateObjectURL: URL.createObjectURL });
      URL.createObjectURL = (blob: Blob | MediaSource) => {
        const url = createUrl(blob);
        // The take, not the player's short silent keep-alive clip.
        if (blob instanceof Blob && blob.size > 10_000) made.push(url);
        return url;
      };
      const render = OfflineAudioContext.prototype.startRendering;
      Object.assign(window, { realStartRendering: render });
      OfflineAudioContext.prototype.startRendering = function (this: OfflineAudioContext) {
        return new Promise<AudioBuffer>((resolve) => setTimeout(resolve, 1500)).then(() => render.call(this)).finally(() => {
          state.rendered = true;
        });
      };
    });
    try {
      await page.locator(".rec-start").click();
      await page.locator(".recorder[data-phase=recording]").waitFor();
      await page.waitForTimeout(1200);
      await page.locator(".rec-stop").click();
      await page.locator(".recorder[data-phase=stopping]").waitFor();
      await leave();
      const state = () => page.evaluate(() => (window as unknown as { takeState: { made: string[]; rendered: boolean } }).takeState);
      await expect.poll(async () => (await state()).rendered).toBe(true);
      const live: string[] = [];
      for (const url of (await state()).made) if (await urlPlays(page, url)) live.push(url);
      expect(live).toEqual([]);
    } finally {
      await page.evaluate(() => {
        const real = window as unknown as { realStartRendering: OfflineAudioContext["startRendering"]; realCreateObjectURL: typeof URL.createObjectURL };
        OfflineAudioContext.prototype.startRendering = real.realStartRendering;
        URL.createObjectURL = real.realCreateObjectURL;
      });
      await openSet("Speaking Practice");
    }
  });
});

describe("keeping the learner's work", () => {
  it("offers no feedback for a recording entry that has no audio", async () => {
    const [{ id: passageId }] = await sql.select<{ id: number }>("SELECT id FROM passage WHERE test_id = $1 AND ord = 1", [ids.speaking]);
    await sql.run("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec) VALUES ($1, '(녹음 답변 · 받아쓰기 전)', 0, 9)", [passageId]);
    await leave();
    await openSet("Speaking Practice");
    await page.locator(".passage-tabs .tab").nth(1).click();
    const row = page.locator(".entry").first();
    await row.waitFor();
    expect(await row.locator(".entry-ai").count()).toBe(0);
    expect(await row.locator(".entry-delete").count()).toBe(1);
  });

  it("keeps the answer, the clock and the draft when the entry cannot be stored, and the list when a delete fails", async () => {
    await sql.run("CREATE TRIGGER refuse_entry BEFORE INSERT ON practice_entry BEGIN SELECT RAISE(ABORT, 'entry refused for the test'); END");
    await sql.run("CREATE TRIGGER keep_entry BEFORE DELETE ON practice_entry BEGIN SELECT RAISE(ABORT, 'kept for the test'); END");
    try {
      await answerBox().fill("Notes I must not lose");
      await expect.poll(() => page.locator(".task-clock").textContent()).not.toContain("00:00");
      await page.getByRole("button", { name: "기록 저장" }).click();
      await page.locator(".save-error").waitFor();
      expect(await page.locator(".save-error").textContent()).toContain("entry refused for the test");
      expect(await answerBox().inputValue()).toBe("Notes I must not lose");
      expect(await page.locator(".task-clock").textContent()).not.toContain("00:00");
      const rows = await until(() => draftRows(ids.speaking), (r) => r.length === 1 && r[0].answers_json.includes("Notes I must not lose"));
      expect(rows[0].answers_json).toContain("Notes I must not lose");

      await page.locator(".entry .entry-delete").first().click();
      await page.locator(".list-error").waitFor();
      expect(await page.locator(".list-error").textContent()).toContain("kept for the test");
      expect(await page.locator(".entry").count()).toBe(1);
      expect(await answerBox().inputValue()).toBe("Notes I must not lose");
    } finally {
      await sql.run("DROP TRIGGER refuse_entry");
      await sql.run("DROP TRIGGER keep_entry");
    }
    await answerBox().fill("");
  });
});

describe("leaving while the microphone opens", () => {
  it("releases the microphone as soon as it opens", async () => {
    // The microphone opens a second after the click; the learner leaves at once.
    await page.evaluate(() => {
      const devices = navigator.mediaDevices;
      const real = devices.getUserMedia.bind(devices);
      const opened: MediaStream[] = [];
      Object.assign(window, { openedStreams: opened, realGetUserMedia: devices.getUserMedia });
      devices.getUserMedia = async (constraints) => {
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const stream = await real(constraints);
        opened.push(stream);
        return stream;
      };
    });
    try {
      await page.locator(".rec-start").click();
      await page.locator(".recorder[data-phase=starting]").waitFor();
      await leave();
      const liveTracks = () =>
        page.evaluate(() => {
          const opened = (window as unknown as { openedStreams: MediaStream[] }).openedStreams;
          return { opened: opened.length, live: opened.flatMap((s) => s.getTracks()).filter((t) => t.readyState === "live").length };
        });
      const opened = await until(liveTracks, (state) => state.opened === 1);
      expect(opened.opened).toBe(1);
      expect(await until(liveTracks, (state) => state.live === 0)).toEqual({ opened: 1, live: 0 });
      await page.waitForTimeout(500);
      expect(await liveTracks()).toEqual({ opened: 1, live: 0 });
    } finally {
      await page.evaluate(() => {
        navigator.mediaDevices.getUserMedia = (window as unknown as { realGetUserMedia: MediaDevices["getUserMedia"] }).realGetUserMedia;
      });
      await openSet("Speaking Practice");
    }
  });
});

type PressedEntry = { body: string; words: number; audio: string | null; band: number | null };
const pressedEntries = (setId: number) =>
  sql.select<PressedEntry>(
    `SELECT e.body, e.word_count AS words, e.audio, f.band FROM practice_entry e JOIN passage p ON p.id = e.passage_id
     LEFT JOIN ai_feedback f ON f.entry_id = e.id WHERE p.test_id = $1 ORDER BY e.id`,
    [setId],
  );

/** Presses a button twice: in one go before the page can draw again, or `gap` ms apart. */
async function pressTwice(selector: string, gap: number): Promise<void> {
  await page.locator(selector).evaluate(async (button: HTMLButtonElement, ms) => {
    button.click();
    if (ms > 0) await new Promise((resolve) => setTimeout(resolve, ms));
    button.click();
  }, gap);
}

describe("one press, one record, one request", () => {
  // Storing an entry takes its time, as on a slow disk, so that the second
  // press lands while the first one's entry is still being stored.
  beforeAll(async () => {
    await sql.run(
      "CREATE VIEW slow_store AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1500000) SELECT count(*) AS c FROM n",
    );
    await sql.run("CREATE TRIGGER slow_entry BEFORE INSERT ON practice_entry BEGIN SELECT c FROM slow_store; END");
  });
  afterAll(async () => {
    await sql.run("DROP TRIGGER slow_entry");
    await sql.run("DROP VIEW slow_store");
  });

  it.each([0, 60, 120, 150])("'저장하고 AI 첨삭' pressed twice %i ms apart stores the answer once and asks once", async (gap) => {
    if (gap === 0) {
      await leave();
      await openSet("Pressed Twice Writing");
    }
    tools.set("claude", "out", JSON.stringify({ result: JSON.stringify(feedback), modelUsage: { "claude-test": {} } }));
    const text = `Buses come first, pressed ${gap} ms apart.`;
    const before = (await pressedEntries(ids.pressWriting)).length;
    await answerBox().fill(text);
    await pressTwice(".entry-feedback", gap);
    await until(() => pressedEntries(ids.pressWriting), (rows) => rows.length > before && rows.at(-1)?.band != null);
    // Time for a second entry and ask to arrive, were one under way.
    await page.waitForTimeout(1500);
    const added = (await pressedEntries(ids.pressWriting)).slice(before);
    expect(added).toEqual([{ body: text, words: 7, audio: null, band: 4.5 }]);
    expect(tools.callsSending("claude", text)).toHaveLength(1);
    await expect.poll(() => answerBox().inputValue()).toBe("");
  });

  it.each([0, 60, 120, 150])("'저장하고 AI 평가' pressed twice %i ms apart stores the take once, sends it once, and not again", async (gap) => {
    if (gap === 0) {
      await leave();
      await openSet("Pressed Twice Speaking");
    } else {
      await page.locator(".rec-again").click();
    }
    gemini.answer(JSON.stringify({ transcript: `my town, take ${gap}`, ...feedback }));
    const before = (await pressedEntries(ids.pressSpeaking)).length;
    const requests = gemini.requests.length;
    await recordTake(1.2);
    await pressTwice(".rec-submit", gap);
    await until(() => pressedEntries(ids.pressSpeaking), (rows) => rows.length > before && rows.at(-1)?.band != null);
    await page.locator(".recorder .rec-again:not([disabled])").waitFor();
    // The sent take stays to be heard again, but is not offered again, even
    // to a press that lands before the page drew the disabled button.
    expect(await page.locator(".recorder").getAttribute("data-phase")).toBe("recorded");
    expect(await page.locator(".recorder .play-toggle").isEnabled()).toBe(true);
    expect(await page.locator(".rec-submit").isDisabled()).toBe(true);
    const folder = process.env.QUARROW_SCREENSHOTS;
    if (folder && gap === 150) {
      for (const [width, height] of [[1100, 700], [1600, 1000]]) {
        await page.setViewportSize({ width, height });
        await page.screenshot({ path: join(folder, `sent-take-${width}.png`) });
      }
      await page.setViewportSize({ width: 1440, height: 920 });
    }
    await page.locator(".rec-submit").evaluate((button: HTMLButtonElement) => {
      button.disabled = false;
      button.click();
    });
    await page.waitForTimeout(1500);
    const added = (await pressedEntries(ids.pressSpeaking)).slice(before);
    expect(added).toMatchObject([{ body: `my town, take ${gap}`, band: 4.5 }]);
    expect(added[0].audio).toMatch(/^aud-[0-9a-f]{32}\.wav$/);
    expect(gemini.requests.length - requests).toBe(1);
  });

  it("offers a take again when its entry could not be stored", async () => {
    await page.locator(".rec-again").click();
    await recordTake(1.2);
    const before = (await pressedEntries(ids.pressSpeaking)).length;
    const requests = gemini.requests.length;
    await sql.run("CREATE TRIGGER refuse_take BEFORE INSERT ON practice_entry BEGIN SELECT RAISE(ABORT, 'take refused for the test'); END");
    try {
      await page.locator(".rec-submit").click();
      await page.locator(".recorder-error").waitFor();
    } finally {
      await sql.run("DROP TRIGGER refuse_take");
    }
    expect(await page.locator(".recorder-error").textContent()).toContain("take refused for the test");
    expect(gemini.requests.length).toBe(requests);
    gemini.answer(JSON.stringify({ transcript: "stored the second time", ...feedback }));
    await page.locator(".rec-submit:not([disabled])").click();
    await until(() => pressedEntries(ids.pressSpeaking), (rows) => rows.length > before && rows.at(-1)?.band != null);
    expect((await pressedEntries(ids.pressSpeaking)).slice(before)).toMatchObject([{ body: "stored the second time" }]);
    expect(gemini.requests.length - requests).toBe(1);
    await leave();
    await openSet("Speaking Practice");
  });
});

describe("the recorder's limits", () => {
  it.each([
    ["Describe your town", 60, 0, "1:00"],
    ["Interview 1", 45, 1, "0:45"],
    ["Listen and Repeat 1", 15, 2, "0:15"],
  ])("%s stops by itself at %i s", async (_title, limit, tab, label) => {
    await page.clock.install();
    await page.locator(".passage-tabs .tab").nth(tab).click();
    await expect.poll(() => page.locator(".passage-tabs .tab").nth(tab).getAttribute("aria-selected")).toBe("true");
    const recorder = page.locator(".recorder");
    if ((await recorder.getAttribute("data-phase")) === "recorded") await page.locator(".rec-again").click();
    await page.locator(".rec-start").click();
    await page.locator(".recorder[data-phase=recording]").waitFor();
    expect(await recorder.locator(".muted").textContent()).toBe(`/ ${label}`);
    await page.clock.runFor((limit - 1) * 1000);
    await expect.poll(() => recorder.locator(".rec-count").textContent()).toBe(`${Math.floor((limit - 1) / 60)}:${String((limit - 1) % 60).padStart(2, "0")}`);
    expect(await recorder.getAttribute("data-phase")).toBe("recording");
    await page.clock.runFor(1000);
    await page.locator(".recorder[data-phase=recorded]").waitFor();
  });
});

describe("toMonoWav", () => {
  it("renders 10.4 s of capture as 166,400 samples at 16 kHz and 10 seconds", async () => {
    const script = await bundleModule("player/wav.ts", "QuarrowWav");
    const blank = await app.browser.newPage();
    try {
      await blank.addScriptTag({ content: script });
      const results = await blank.evaluate(async () => {
        const wav = (globalThis as unknown as { QuarrowWav: typeof import("../player/wav") }).QuarrowWav;
        const out: { samples: number; seconds: number; rate: number }[] = [];
        for (const rate of [48000, 44100]) {
          const total = Math.round(10.4 * rate);
          const blocks = [new Float32Array(total - 1000).fill(0.25), new Float32Array(1000).fill(-0.25)];
          const { wav: bytes, seconds } = await wav.toMonoWav(blocks, rate);
          const view = new DataView(bytes.buffer);
          out.push({ samples: view.getUint32(40, true) / 2, seconds, rate: view.getUint32(24, true) });
        }
        return out;
      });
      expect(results).toEqual([
        { samples: 166_400, seconds: 10, rate: 16000 },
        { samples: 166_400, seconds: 10, rate: 16000 },
      ]);
    } finally {
      await blank.close();
    }
  });
});
