// The built-in samples installed by the page's start-up step, in headless
// Chromium against quarrow-headless, with the shipped audio served with the page.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { ConsoleMessage, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { sampleAudioFiles } from "../sets/sampleAudioFiles";
import type { Headless } from "../test-support/headless";
import { answeredCalls, builtPage, openApp, recordCalls, type AppSession } from "./harness";
import { sqlOn } from "./librarySetup";

let session: AppSession | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
});

interface StoredRow {
  id: number;
  title: string;
  questions: number;
}

async function openFresh(beforeLoad?: (page: Page) => Promise<void>, setup?: (core: Headless) => Promise<void>) {
  const warnings: string[] = [];
  session = await openApp({
    samples: true,
    setup,
    beforeLoad: async (page) => {
      page.on("console", (m: ConsoleMessage) => {
        if (m.type() === "warning") warnings.push(m.text());
      });
      await beforeLoad?.(page);
    },
  });
  const sql = await sqlOn(session.core);
  const stored = () =>
    sql.select<StoredRow>(
      `SELECT t.id, t.title, (SELECT count(*) FROM question q JOIN question_group g ON g.id = q.group_id
         JOIN passage p ON p.id = g.passage_id WHERE p.test_id = t.id) AS questions
       FROM test t JOIN source s ON s.id = t.source_id WHERE s.adapter = 'sample' AND t.content_hash IS NOT NULL ORDER BY t.id`,
    );
  const setting = async () =>
    (await sql.select<{ value: string }>("SELECT value FROM app_setting WHERE key = 'samples_installed'"))[0]?.value ?? null;
  return { sql, stored, setting, warnings };
}

const archived = (dataDir: string) => readdirSync(join(dataDir, "raw")).filter((f) => f.endsWith(".mp3"));
const firstListeningFile = () => Object.values(sampleAudioFiles)[0];

describe("sample installation", { timeout: 150_000 }, () => {
  it("stores the seven sets and their 35 audio files once", async () => {
    const { sql, stored, setting } = await openFresh();
    await expect.poll(setting, { timeout: 60_000 }).toBe("2");
    const rows = await stored();
    expect(rows.map((r) => r.questions)).toEqual([46, 23, 5, 0, 0, 0, 0]);
    expect(archived(session!.core.dataDir).sort()).toEqual(Object.values(sampleAudioFiles).sort());

    // A sample the learner deleted stays deleted at the next start.
    await sql.run("DELETE FROM test WHERE id = $1", [rows[1].id]);
    const { page } = session!;
    await recordCalls(page);
    await page.reload();
    await page.locator(".sidebar, nav").first().waitFor();
    // The start has read that the samples are in, the whole of its sample step then.
    await expect.poll(() => answeredCalls(page, "sql|select", "samples_installed")).toBe(1);
    expect((await stored()).map((r) => r.title)).toEqual(rows.filter((_, i) => i !== 1).map((r) => r.title));
  });

  it("fills the library shown before the samples arrive, without leaving it", async () => {
    // The first Listening clip is held back until the library has painted the one set stored before it.
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    const hold = async (page: Page) => {
      await page.route(`**/sample-audio/${firstListeningFile()}`, async (route) => {
        await held;
        await route.continue();
      });
    };
    const { stored } = await openFresh(hold);
    const { page } = session!;
    await page.locator(".sidebar .nav-item", { hasText: "전체 세트" }).first().click();
    await expect.poll(() => page.locator(".set-row .lib-name").allTextContents(), { timeout: 30_000 }).toEqual(["샘플 · Reading"]);
    release();
    await expect.poll(() => page.locator(".lib-count").textContent(), { timeout: 60_000 }).toBe("7");
    expect(await page.locator(".set-row").count()).toBe((await stored()).length);
  });

  const escaped = (name: string) => name.replace(/[.]/g, "\\.");
  it.each([
    ["damaged", (name: string) => new RegExp(`샘플 음성이 손상되었습니다: ${escaped(name)}`)],
    ["missing", (name: string) => new RegExp(`샘플 음성을 찾을 수 없습니다: ${escaped(name)}`)],
    // The audio folder's place is taken by a file, so the archive cannot write: the core's reason follows.
    ["unsavable", () => /샘플 음성을 저장하지 못했습니다: \S/],
  ])("stops when an audio file is %s, keeping the sets stored before it", async (kind, pattern) => {
    const name = firstListeningFile();
    const route = async (page: Page) => {
      await page.route(`**/sample-audio/${name}`, (route) => {
        if (kind === "missing") return route.fulfill({ status: 404, body: "" });
        const bytes = readFileSync(join(builtPage, "sample-audio", name));
        if (kind === "damaged") bytes[bytes.length - 1] ^= 0xff;
        return route.fulfill({ status: 200, contentType: "audio/mpeg", body: bytes });
      });
    };
    const blockArchive = async (core: Headless) => {
      if (kind !== "unsavable") return;
      mkdirSync(core.dataDir, { recursive: true });
      writeFileSync(join(core.dataDir, "raw"), "not a folder");
    };
    const { stored, setting, warnings } = await openFresh(route, blockArchive);
    await expect.poll(() => warnings.find((w) => w.startsWith("samples")) ?? "", { timeout: 60_000 }).toMatch(pattern(name));
    expect((await stored()).map((r) => r.title)).toEqual(["샘플 · Reading"]);
    expect(await setting()).toBeNull();
  });
});
