// The settings page in headless Chromium against quarrow-headless: the tabs,
// the display tab's zoom and photo, the data tab with queued dialog answers,
// and the AI tab against stand-in AI tools.
import { afterEach, describe, expect, it } from "vitest";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { openApp, recordCalls, type AppSession } from "./harness";
import { StandinTools } from "../ai/standins";
import { PrivateKeyring } from "../test-support/keyring";

let session: AppSession | undefined;

/** Waits for a value; the machine running the tests may be busy with builds. */
const poll = <T,>(read: () => Promise<T> | T) => expect.poll(read);
const cleanups: (() => void)[] = [];

afterEach(async () => {
  await session?.close();
  session = undefined;
  for (const cleanup of cleanups.splice(0)) cleanup();
});

function tempDir(): string {
  const dir = mkdtempSync(join(tmpdir(), "quarrow-settings-"));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

type Call = { cmd: string; args: any };

const calls = (page: Page, cmd: string) =>
  page.evaluate((name) => ((globalThis as any).__calls as Call[]).filter((c) => c.cmd === name), cmd);

async function openSettings(options: Parameters<typeof openApp>[0] & { prefs?: Record<string, unknown> } = {}): Promise<AppSession> {
  const s = await openApp({ ...options, beforeLoad: recordCalls });
  if (options.prefs) {
    await s.page.evaluate((text) => localStorage.setItem("quarrow.prefs", text), JSON.stringify(options.prefs));
    await s.page.reload();
  }
  await s.page.getByRole("button", { name: "설정" }).click();
  await s.page.locator(".settings-page").waitFor();
  return s;
}

const settingsTab = (page: Page, name: string) => page.locator(".settings-tabs button", { hasText: name });
const storedPrefs = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("quarrow.prefs") ?? "null"));

async function homePhoto(s: AppSession): Promise<string | null> {
  const db = (await s.core.invoke("sql|load", { db: "sqlite:vrno.db" })) as string;
  const rows = (await s.core.invoke("sql|select", { db, query: "SELECT value FROM app_setting WHERE key = 'home_photo'", values: [] })) as {
    value: string;
  }[];
  return rows[0]?.value ?? null;
}

/** Hands the photo chooser a file made in the page: a drawn picture of the given size, or raw text. */
async function choosePhoto(page: Page, file: { width: number; height: number } | { text: string; type: string }): Promise<void> {
  await page.evaluate(async (spec) => {
    let blob: Blob;
    if ("text" in spec) blob = new Blob([spec.text], { type: spec.type });
    else {
      const canvas = new OffscreenCanvas(spec.width, spec.height);
      const context = canvas.getContext("2d")!;
      context.fillStyle = "#3a6";
      context.fillRect(0, 0, spec.width, spec.height);
      blob = await canvas.convertToBlob({ type: "image/png" });
    }
    const transfer = new DataTransfer();
    transfer.items.add(new File([blob], "photo", { type: blob.type }));
    const input = document.querySelector<HTMLInputElement>('.photo-pick input[type="file"]')!;
    input.files = transfer.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  }, file);
}

describe("settings page frame and display tab", () => {
  it("opens on the display tab and switches between the three tabs", async () => {
    session = await openSettings();
    const { page } = session;
    expect(await page.locator("main.main h1").textContent()).toBe("설정");
    expect(await page.locator(".settings-tabs button").allTextContents()).toEqual(["화면", "AI", "데이터"]);
    expect(await page.locator(".settings-tabs button.on").textContent()).toBe("화면");
    expect(await page.locator(".theme-card").count()).toBeGreaterThan(3);

    await page.locator(".theme-card", { hasText: "다크" }).click();
    await poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    await poll(() => page.locator(".theme-card.on").textContent()).toContain("다크");
    await page.getByRole("button", { name: "초록" }).click();
    await page.getByRole("button", { name: "고딕" }).click();
    await poll(() => storedPrefs(page)).toMatchObject({ theme: "dark", accent: "green", font: "sans" });

    await settingsTab(page, "데이터").click();
    await page.locator(".backup-settings").waitFor();
    await settingsTab(page, "AI").click();
    await page.locator(".ai-settings").waitFor();
    // Shown again, the page starts on the display tab.
    await page.getByRole("button", { name: "홈" }).click();
    await page.getByRole("button", { name: "설정" }).click();
    await poll(() => page.locator(".settings-tabs button.on").textContent()).toBe("화면");
  });

  it.each([
    [0.7, { 작게: true, 크게: false, "기본 크기": false }],
    [2, { 작게: false, 크게: true, "기본 크기": false }],
    [1, { 작게: false, 크게: false, "기본 크기": true }],
  ])("at zoom %s disables exactly the buttons that would leave the range", async (zoom, disabled) => {
    session = await openSettings({ prefs: { zoom } });
    const { page } = session;
    for (const [name, expected] of Object.entries(disabled)) {
      expect(await page.getByRole("button", { name, exact: true }).isDisabled()).toBe(expected);
    }
    expect(await page.locator(".zoom-value").textContent()).toBe(`${zoom * 100}%`);
  });

  it("shrinks 1.0 in tenths to 0.7 exactly, without the zoom notice", async () => {
    session = await openSettings();
    const { page } = session;
    const shrink = page.getByRole("button", { name: "작게", exact: true });
    for (const zoom of [0.9, 0.8, 0.7]) {
      await shrink.click();
      await poll(async () => (await storedPrefs(page)).zoom).toBe(zoom);
    }
    await poll(() => page.locator(".zoom-value").textContent()).toBe("70%");
    await poll(() => shrink.isDisabled()).toBe(true);
    await poll(async () => (await calls(page, "webview|set_webview_zoom")).at(-1)?.args).toEqual({ value: 0.7 });
    expect(await page.locator(".zoom-toast").count()).toBe(0);
    await page.getByRole("button", { name: "기본 크기" }).click();
    await poll(async () => (await storedPrefs(page)).zoom).toBe(1);
  });

  it("stores a 4000 × 3000 photo as a 1600 × 1200 JPEG, refuses what is no picture, and goes back to the built-in one", async () => {
    session = await openSettings({ prefs: { showPhotos: false } });
    const { page } = session;
    const pick = page.locator(".photo-pick");
    // Dimmed while pictures are off, but still usable.
    expect(await pick.getAttribute("class")).toContain("dim");
    expect(await pick.locator(".muted").textContent()).toBe("기본 사진 · Library");
    expect(await page.getByRole("button", { name: "사진 고르기" }).isEnabled()).toBe(true);

    await choosePhoto(page, { width: 4000, height: 3000 });
    await poll(() => homePhoto(session!)).toMatch(/^data:image\/jpeg;base64,/);
    const stored = (await homePhoto(session))!;
    const size = await page.evaluate(async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    }, stored);
    expect(size).toEqual([1600, 1200]);
    await poll(() => pick.locator(".muted").textContent()).toBe("직접 고른 사진 · 이 PC에만 저장");
    await poll(() => pick.locator("img").getAttribute("src")).toBe(stored);

    for (const [file, error] of [
      [{ text: "hello", type: "text/plain" }, "그림 파일만 고를 수 있습니다."],
      [{ text: "not a png", type: "image/png" }, "이 그림 파일을 열 수 없습니다."],
    ] as const) {
      await choosePhoto(page, file);
      await poll(() => pick.locator(".error").textContent()).toBe(error);
      expect(await homePhoto(session)).toBe(stored);
    }

    await page.getByRole("button", { name: "기본 사진으로" }).click();
    await poll(() => homePhoto(session!)).toBeNull();
    await poll(() => pick.locator(".muted").textContent()).toBe("기본 사진 · Library");
    await poll(() => page.getByRole("button", { name: "기본 사진으로" }).count()).toBe(0);

    await page.locator(".photo-credits summary").click();
    const credits = await page.locator(".photo-credits li").allTextContents();
    expect(credits.map((line) => line.split(" — ")[0])).toEqual(["Library", "Test day", "Reading room", "Listening", "Writing", "Speaking"]);
    expect(await page.locator(".photo-credits").textContent()).toContain("영한 사전: 위키낱말사전(");
  });
});

describe("data tab", () => {
  async function openDataTab(env: Record<string, string> = {}): Promise<AppSession> {
    const s = await openSettings({ env });
    // The start-up's daily snapshot is written before the tab lists the snapshots.
    await poll(async () => ((await s.core.invoke("backup_list_auto", { dir: null })) as unknown[]).length).toBe(1);
    await settingsTab(s.page, "데이터").click();
    await s.page.locator(".backup-path").waitFor();
    return s;
  }

  const answer = (s: AppSession, value: unknown) => s.core.invoke("headless|dialog", { answer: value });
  const message = (page: Page) => page.locator(".backup-settings p[role=status]");

  it("writes an archive, restores from it, cancels, and hides the confirmation when a later restore fails", async () => {
    session = await openDataTab();
    const { page } = session;
    const dest = join(tempDir(), "mine.zip");
    const location = (await page.locator(".backup-path").textContent())!;
    expect(await page.locator(".backup-location .muted").textContent()).toBe("기본 위치 (문서 › lintaVARNO 백업) · 자동 백업 · 녹음 사본");
    expect(await page.getByRole("button", { name: "기본 위치로" }).count()).toBe(0);
    expect(await page.getByRole("button", { name: "OneDrive에 저장" }).count()).toBe(0);
    // The warning names the data folder as the core resolves it (the test's own XDG_DATA_HOME).
    await page.locator(".backup-settings .warning", { hasText: `데이터 폴더(${session.core.dataDir})는 지우지 마세요.` }).waitFor();
    // The daily snapshot of this start is listed.
    await poll(() => page.locator(".backup-row").count()).toBe(1);

    await answer(session, dest);
    await page.getByRole("button", { name: "백업 파일 만들기" }).click();
    await poll(() => message(page).textContent()).toMatch(/^백업 파일을 만들었습니다 \(\d+KB\)\. 폴더 열기$/);
    expect(existsSync(dest)).toBe(true);
    const save = (await calls(page, "dialog|save"))[0].args;
    expect(save.defaultPath).toMatch(new RegExp(`^${location.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}/lintaVARNO-백업-\\d{4}-\\d{2}-\\d{2}\\.zip$`));
    expect(save.filters).toEqual([{ name: "lintaVARNO 백업", extensions: ["zip"] }]);

    // A cancelled dialog ends quietly.
    await answer(session, null);
    await page.getByRole("button", { name: "백업에서 복원" }).click();
    await poll(async () => (await calls(page, "dialog|open")).length).toBe(1);
    await poll(() => page.getByRole("button", { name: "백업에서 복원" }).isEnabled()).toBe(true);
    expect(await message(page).count()).toBe(0);
    // The file chooser opens in the backup location, as the save dialog does.
    expect((await calls(page, "dialog|open"))[0].args).toMatchObject({ directory: false, multiple: false, defaultPath: location });

    await answer(session, dest);
    await page.getByRole("button", { name: "백업에서 복원" }).click();
    const confirm = page.locator(".restore-confirm");
    await confirm.waitFor();
    expect(await confirm.locator("p").first().textContent()).toBe("mine.zip · 시험 0개 · 풀이 기록 0회 · Writing·Speaking 기록 0개");
    await confirm.getByRole("button", { name: "취소" }).click();
    await confirm.waitFor({ state: "detached" });
    await poll(() => existsSync(join(session!.core.dataDir, "restore-staging"))).toBe(false);

    // Stage again, then fail a second restore: the earlier confirmation goes with its staged copy.
    await answer(session, dest);
    await page.getByRole("button", { name: "백업에서 복원" }).click();
    await confirm.waitFor();
    const bogus = join(tempDir(), "bogus.zip");
    writeFileSync(bogus, "not a zip");
    await answer(session, bogus);
    await page.getByRole("button", { name: "백업에서 복원" }).click();
    await poll(() => message(page).getAttribute("class")).toBe("error");
    await poll(() => confirm.count()).toBe(0);
  });

  it("refuses an unwritable folder, takes a chosen one, and goes back to the default", async () => {
    session = await openDataTab();
    const { page } = session;
    const original = await page.locator(".backup-path").textContent();
    const blocker = join(tempDir(), "a-file");
    writeFileSync(blocker, "x");
    await answer(session, join(blocker, "inside"));
    await page.getByRole("button", { name: "다른 폴더 고르기" }).click();
    await poll(() => message(page).textContent()).toBe("이 폴더에는 파일을 저장할 수 없습니다. 다른 폴더를 골라 주십시오.");
    await poll(() => page.locator(".backup-path").textContent()).toBe(original);

    const chosen = tempDir();
    await answer(session, chosen);
    await page.getByRole("button", { name: "다른 폴더 고르기" }).click();
    await poll(() => message(page).textContent()).toBe("고른 폴더에 오늘 백업을 저장했습니다. 앞으로 자동 백업도 이곳에 저장됩니다.");
    await poll(() => page.locator(".backup-path").textContent()).toBe(chosen);
    await poll(() => page.locator(".backup-location .muted").textContent()).toBe("직접 고른 폴더 · 자동 백업 · 녹음 사본");
    const folderDialog = (await calls(page, "dialog|open")).at(-1)!.args;
    expect(folderDialog).toMatchObject({ directory: true, multiple: false, defaultPath: original });

    await page.getByRole("button", { name: "기본 위치로" }).click();
    await poll(() => message(page).textContent()).toBe("기본 위치에 오늘 백업을 저장했습니다. 앞으로 자동 백업도 이곳에 저장됩니다.");
    await poll(() => page.locator(".backup-path").textContent()).toBe(original);
    await poll(() => page.getByRole("button", { name: "기본 위치로" }).count()).toBe(0);
  });

  it("offers the OneDrive folder and saves into its backup folder", async () => {
    const oneDrive = tempDir();
    session = await openDataTab({ OneDrive: `${oneDrive}/` });
    const { page } = session;
    await page.getByRole("button", { name: "OneDrive에 저장" }).click();
    await poll(() => message(page).textContent()).toBe("OneDrive에 오늘 백업을 저장했습니다. 앞으로 자동 백업도 이곳에 저장됩니다.");
    await poll(() => page.locator(".backup-path").textContent()).toBe(`${oneDrive}/lintaVARNO 백업`);
    expect(existsSync(join(oneDrive, "lintaVARNO 백업"))).toBe(true);
  });

  it("disables every action while a restore is being prepared", async () => {
    session = await openDataTab();
    const { page } = session;
    await poll(() => page.locator(".backup-row").count()).toBe(1);
    // Holds restore_prepare until the test lets it go.
    await page.evaluate(() => {
      const g = globalThis as any;
      const inner = g.__quarrowTransport;
      g.__release = null;
      g.__quarrowTransport = {
        invoke(cmd: string, args?: unknown) {
          if (cmd !== "restore_prepare") return inner.invoke(cmd, args);
          return new Promise((resolve) => (g.__release = resolve)).then(() => inner.invoke(cmd, args));
        },
        listen: inner.listen,
      };
    });
    await page.getByRole("button", { name: "이 시점으로 되돌리기" }).click();
    const actions = page.locator(".backup-settings .toolbar button, .backup-row button");
    await poll(() => actions.evaluateAll((bs) => bs.every((b) => (b as HTMLButtonElement).disabled))).toBe(true);
    await page.evaluate(() => (globalThis as any).__release());
    const confirm = page.locator(".restore-confirm");
    await confirm.waitFor();
    expect(await confirm.locator("b").textContent()).toBe(await page.locator(".backup-row .row-title").textContent());
  });
});

describe("AI tab with the Gemini key in a locked keyring", () => {
  const lockedText = "키링이 잠겨 있어 Gemini API 키를 쓸 수 없습니다. 로그인 키링을 연 뒤 다시 시도하세요.";

  it.each([
    [1100, 700],
    [1600, 1000],
  ])("names the lock at %i × %i, and a voice test and a save answer it", async (width, height) => {
    const keyring = await PrivateKeyring.start();
    cleanups.push(() => keyring.stop());
    session = await openSettings({
      env: keyring.env,
      viewport: { width, height },
      setup: async (core) => {
        await core.invoke("ai_set_key", { provider: "gemini", key: "stored-key" });
        await keyring.lock();
      },
    });
    const { page } = session;
    await settingsTab(page, "AI").click();
    const voice = page.locator(".voice-settings");
    const badge = voice.locator(".section-title .pill");
    await poll(() => badge.textContent()).toBe("키 저장됨 · 키링 잠김");

    // Each answer once its command was sent and the section is idle again.
    const message = voice.locator("p[role=status]");
    const voiceTest = voice.getByRole("button", { name: "여성 (Kore)" });
    const answer = async (cmd: string) => {
      await poll(async () => (await calls(page, cmd)).length).toBe(1);
      await poll(() => voiceTest.isEnabled()).toBe(true);
      return message.textContent();
    };
    await voiceTest.click();
    expect(await answer("ai_tts")).toBe(lockedText);
    await voice.getByRole("textbox", { name: "Gemini API 키" }).fill("new-key");
    await voice.getByRole("button", { name: "저장" }).click();
    expect(await answer("ai_set_key")).toBe(lockedText);
    await poll(() => badge.textContent()).toBe("키 저장됨 · 키링 잠김");
    expect(await page.locator("body").innerText()).not.toContain("키가 없습니다");
    const folder = process.env.QUARROW_SCREENSHOTS;
    if (folder) await page.screenshot({ path: join(folder, `ai-locked-keyring-${width}.png`) });
  });
});

describe("AI tab", () => {
  function tools(): StandinTools {
    const t = new StandinTools();
    cleanups.push(() => t.dispose());
    return t;
  }

  const storedAi = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("quarrow.ai") ?? "null"));

  it("checks the chosen tool, tests the connection, and shows replies as text", async () => {
    const t = tools();
    t.set("claude", "auth.out", JSON.stringify({ loggedIn: true, email: "me@example.com" }));
    t.set("claude", "--version.out", "2.1.0 (Claude Code)\n");
    t.set("claude", "out", JSON.stringify({ result: `<b>OK</b> ${"y".repeat(60)}`, modelUsage: { "claude-opus-5": {} } }));
    t.set("codex", "login.out", "Not logged in\n");
    session = await openSettings({ env: t.env });
    const { page } = session;
    await settingsTab(page, "AI").click();
    const badge = page.locator(".ai-settings .section-title .pill").first();
    await poll(() => badge.textContent()).toBe("사용 가능");
    expect(await page.locator(".cli-status").textContent()).toBe(`${join(t.bin, "claude")} · 2.1.0 (Claude Code) · 로그인됨 (me@example.com)`);
    expect(await page.locator(".provider-pick .dropdown-value").textContent()).toBe("Claude Code ✓");

    await page.getByRole("button", { name: "연결 테스트" }).click();
    const message = page.locator(".ai-settings > p[role=status]");
    await poll(() => message.textContent()).toBe(`연결 성공 · claude-opus-5 응답: "<b>OK</b> ${"y".repeat(30)}"`);
    expect(await message.locator("b").count()).toBe(0);
    expect(t.inputs("claude").some((input) => input.includes("Say OK."))).toBe(true);

    // Codex is installed but not logged in: the login hint, and no connection test.
    await page.locator(".provider-pick .dropdown-btn").click();
    await page.locator(".dropdown-item", { hasText: "Codex CLI" }).click();
    await poll(() => badge.textContent()).toBe("로그인 안 됨");
    expect(await page.locator(".ai-settings p.error").first().textContent()).toBe("터미널에서 codex login 후 상태를 다시 확인하세요.");
    expect(await page.getByRole("button", { name: "연결 테스트" }).isDisabled()).toBe(true);
    expect(await message.count()).toBe(0);
    await poll(async () => (await storedAi(page)).provider).toBe("codex-cli");
    expect(await page.locator(".segmented.small").count()).toBe(2);
  });

  it.each([
    [1100, 700],
    [1600, 1000],
  ])("keeps the Gemini key field in place while the tool's status arrives at %i × %i", async (width, height) => {
    const t = tools();
    t.set("claude", "auth.out", JSON.stringify({ loggedIn: true, email: "me@example.com" }));
    t.set("claude", "--version.out", "2.1.0 (Claude Code)\n");
    // A tool that takes its time to answer, as real ones do at their first start.
    t.set("claude", "mode", "sleep 2");
    session = await openSettings({ env: t.env, viewport: { width, height } });
    const { page } = session;
    await settingsTab(page, "AI").click();
    const keyField = page.getByRole("textbox", { name: "Gemini API 키" });
    await poll(() => page.locator(".voice-settings .section-title .pill").count()).toBe(1);
    const badge = page.locator(".section-title", { hasText: "실행 파일" }).locator(".pill");
    expect(await badge.count()).toBe(0);
    const before = await keyField.boundingBox();
    await poll(() => badge.textContent()).toBe("사용 가능");
    expect(await page.locator(".cli-status").textContent()).toContain("로그인됨 (me@example.com)");
    expect(await keyField.boundingBox()).toEqual(before);
    const folder = process.env.QUARROW_SCREENSHOTS;
    if (folder) await page.screenshot({ path: join(folder, `ai-settings-${width}.png`) });
  });

  it("marks a missing tool, loads a model list, trims the model and flags a stale one", async () => {
    const t = tools();
    rmSync(join(t.bin, "codex"));
    t.set("agy", "models.out", "gemini-3.8-flash-high\tfast\ngemini-3.1-pro-high\tdeep\n");
    session = await openSettings({ env: t.env });
    const { page } = session;
    await page.evaluate(() => localStorage.setItem("quarrow.ai", JSON.stringify({ provider: "codex-cli" })));
    await settingsTab(page, "데이터").click();
    await settingsTab(page, "AI").click();
    const badge = page.locator(".ai-settings .section-title .pill").first();
    await poll(() => badge.textContent()).toBe("없음");
    expect(await page.locator(".ai-settings p.error").first().textContent()).not.toBe("");

    await page.locator(".provider-pick .dropdown-btn").click();
    await page.locator(".dropdown-item", { hasText: "Antigravity CLI" }).click();
    await poll(() => badge.textContent()).toBe("사용 가능");
    await page.getByRole("button", { name: "목록 불러오기" }).click();
    const message = page.locator(".ai-settings > p[role=status]");
    await poll(() => message.textContent()).toBe("모델 2개를 불러왔습니다.");
    expect(await page.locator(".model-chips .chip").allTextContents()).toEqual(["gemini-3.8-flash-high", "gemini-3.1-pro-high"]);
    expect(await page.locator(".model-chips .chip.on").textContent()).toBe("gemini-3.8-flash-high");

    await page.locator('input[aria-label="모델"]').fill("  gemini-old  ");
    await poll(async () => (await storedAi(page)).models["antigravity-cli"]).toBe("gemini-old");
    await poll(() => page.locator(".model-chips .chip.on.stale").textContent()).toBe("gemini-old");
    await poll(() => page.locator(".ai-settings .warning").first().textContent()).toContain("이 모델은 지금 목록에 없습니다.");

    // The second checker sits beside the connection test.
    await page.locator(".verifier-pick .dropdown-btn").click();
    await page.locator(".verifier-pick .dropdown-item", { hasText: "Claude Code" }).click();
    await poll(async () => (await storedAi(page)).verifier).toEqual({ provider: "claude-cli", model: "" });
  });
});
