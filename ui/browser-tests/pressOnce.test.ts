// Buttons that store a record, send a request or start a job, pressed twice in
// one moment (before the page can draw the disabled button): each acts once.
// Counted by the commands the page sent to quarrow-headless, with stand-in AI
// tools, a loopback Gemini server and a private keyring.
import { rmSync } from "node:fs";
import { join } from "node:path";
import type { Locator } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { StandinTools } from "../ai/standins";
import { GeminiServer } from "../test-support/geminiServer";
import { PrivateKeyring } from "../test-support/keyring";
import { setFileFolder, taskSet, writeSetFile } from "../test-support/setFile";
import { openApp, recordCalls, type AppSession } from "./harness";
import { sqlOn } from "./librarySetup";

let app: AppSession;
let tools: StandinTools;
let keyring: PrivateKeyring;
let gemini: GeminiServer;
let folder: string;

beforeAll(async () => {
  tools = new StandinTools();
  tools.set("claude", "auth.out", JSON.stringify({ loggedIn: true, email: "me@example.com" }));
  tools.set("claude", "--version.out", "2.1.0 (Claude Code)\n");
  tools.set("claude", "out", JSON.stringify({ result: "OK", modelUsage: { "claude-test": {} } }));
  keyring = await PrivateKeyring.start();
  gemini = await GeminiServer.start();
  folder = setFileFolder();
  app = await openApp({
    env: { ...tools.env, ...keyring.env, QUARROW_GEMINI_BASE_URL: gemini.base },
    setup: async (core) => {
      await core.invoke("ai_set_key", { provider: "gemini", key: "test-key" });
      const sql = await sqlOn(core);
      await sql.run("INSERT INTO test (title, kind, content_hash) VALUES ('Set to delete', 'writing', 'hash-delete')");
    },
    beforeLoad: recordCalls,
  });
}, 120_000);

afterAll(async () => {
  await app?.close();
  await gemini?.close();
  keyring?.stop();
  tools?.dispose();
  rmSync(folder, { recursive: true, force: true });
});

/** How many times the page sent `cmd` (with `query` in its SQL, when given). */
const sent = (cmd: string, query?: string) =>
  app.page.evaluate(
    ([name, text]) =>
      ((globalThis as any).__calls as { cmd: string; args: any }[]).filter(
        (c) => c.cmd === name && (text === undefined || String(c.args?.query ?? "").includes(text)),
      ).length,
    [cmd, query] as const,
  );

const dialogAnswer = (value: unknown) => app.core.invoke("headless|dialog", { answer: value });
const archive = () => join(folder, "once.zip");

async function settingsTab(name: string): Promise<void> {
  await app.page.getByRole("button", { name: "설정" }).click();
  await app.page.locator(".settings-tabs button", { hasText: name }).click();
}

async function nav(name: string): Promise<void> {
  await app.page.locator(".sidebar .nav-item", { hasText: name }).first().click();
}

interface Case {
  name: string;
  /** Opens the screen and readies the button; returns it. */
  open: () => Promise<Locator>;
  cmd: string;
  query?: string;
  /** How many times one press sends it; 1 unless given. */
  perPress?: number;
  /** Resolves once the first press's work has shown its end. */
  done: () => Promise<unknown>;
}

const cases: Case[] = [
  {
    name: "연결 테스트",
    open: async () => {
      await settingsTab("AI");
      await expect.poll(() => app.page.locator(".ai-settings .section-title .pill").first().textContent()).toBe("사용 가능");
      return app.page.getByRole("button", { name: "연결 테스트" });
    },
    cmd: "ai_complete",
    done: () => app.page.locator(".ai-settings > p[role=status]").waitFor(),
  },
  {
    name: "voice test",
    open: async () => {
      const button = app.page.locator(".voice-settings").getByRole("button", { name: "여성 (Kore)" });
      await expect.poll(() => button.isEnabled()).toBe(true);
      return button;
    },
    cmd: "ai_tts",
    done: () => app.page.locator(".voice-settings p[role=status]").waitFor(),
  },
  {
    name: "백업 파일 만들기",
    open: async () => {
      await settingsTab("데이터");
      await dialogAnswer(archive());
      return app.page.getByRole("button", { name: "백업 파일 만들기" });
    },
    cmd: "dialog|save",
    done: () => expect.poll(() => app.page.locator(".backup-settings p[role=status]").getAttribute("class")).toBe("success"),
  },
  {
    name: "라이브러리에 저장 (import)",
    open: async () => {
      await nav("세트 파일 열기");
      await dialogAnswer(writeSetFile(folder, "once.vrno", { tests: [taskSet("Imported once", "writing")] }));
      await app.page.locator(".import-page .accent-row .btn.primary").click();
      return app.page.getByRole("button", { name: "라이브러리에 저장" });
    },
    cmd: "sql|select",
    query: "SELECT id FROM test WHERE content_hash",
    // Looked up before storing, and again by the store itself.
    perPress: 2,
    done: () => app.page.locator(".practice").waitFor(),
  },
  {
    name: "삭제 확인 (two-click delete)",
    open: async () => {
      await nav("전체 세트");
      const row = app.page.locator(".set-row", { hasText: "Set to delete" });
      await row.locator(".delete-btn").click();
      return row.getByRole("button", { name: "삭제 확인" });
    },
    cmd: "sql|execute",
    query: "DELETE FROM test WHERE id",
    done: () => app.page.locator(".set-row", { hasText: "Set to delete" }).waitFor({ state: "detached" }),
  },
  {
    // Last: the core restarts (here: ends) once the restore is committed.
    name: "복원하고 다시 시작",
    open: async () => {
      await settingsTab("데이터");
      await dialogAnswer(archive());
      await app.page.getByRole("button", { name: "백업에서 복원" }).click();
      return app.page.locator(".restore-confirm").getByRole("button", { name: "복원하고 다시 시작" });
    },
    // The first step of a commit (the restore itself refuses a second one).
    cmd: "ai_end_all_jobs",
    done: () => expect.poll(() => sent("restore_commit")).toBeGreaterThan(0),
  },
];

describe("a button pressed twice in one moment acts once", () => {
  it.each(cases)("$name", async ({ open, cmd, query, perPress = 1, done }) => {
    const button = await open();
    await button.waitFor();
    const before = await sent(cmd, query);
    await button.evaluate((b: HTMLButtonElement) => {
      b.click();
      b.click();
    });
    await done();
    // Time for a second run to send its command, were one under way.
    await app.page.waitForTimeout(700);
    expect((await sent(cmd, query)) - before).toBe(perPress);
  });
});
