// A Writing or Speaking task set handed to the test player (mounted alone on a
// test-only page) opens in the task player, in headless Chromium against
// quarrow-headless.
import { rmSync } from "node:fs";
import { afterAll, beforeAll, expect, it } from "vitest";
import { openApp, type AppSession } from "./harness";
import { sqlOn } from "./librarySetup";
import { buildTestPage } from "./testPage";

const pagePath = "/browser-tests/testPlayerPage/index.html";
let pageDir: string;
let session: AppSession | undefined;

beforeAll(async () => {
  pageDir = await buildTestPage(pagePath, "quarrow-test-player-page-");
}, 120_000);

afterAll(async () => {
  await session?.close();
  rmSync(pageDir, { recursive: true, force: true });
});

it("opens a task set in the task player", async () => {
  // The page reads the set's id from its address, known once setup has stored the set.
  const options: Parameters<typeof openApp>[0] & { path: string } = {
    pageDir,
    path: pagePath,
    setup: async (core) => {
      const sql = await sqlOn(core);
      const setId = await sql.run("INSERT INTO test (title, kind, content_hash) VALUES ('Email Practice', 'writing', 'hash-email')");
      await sql.run("INSERT INTO passage (test_id, ord, title, body_html) VALUES ($1, 0, 'Write an Email', '<p>Write to your landlord.</p>')", [setId]);
      options.path = `${pagePath}?id=${setId}`;
    },
  };
  session = await openApp(options);
  const { page } = session;
  await page.locator(".task-player .task-answer").waitFor();
  expect(await page.locator(".task-player .player-title").textContent()).toBe("Email Practice");
  expect(await page.locator(".task-player .passage-title").textContent()).toBe("Write an Email");
  expect(await page.locator("body").innerText()).not.toContain("과제 플레이어는 아직 준비되지 않았습니다.");
});
