// The set writer's pages in headless Chromium against quarrow-headless: the
// reference manager with a PDF made here, the report of written sets reached
// from the exam view, export read back with package_read, and editing.
import { afterEach, describe, expect, it } from "vitest";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { openApp, type AppSession } from "./harness";
import { installRenderCount, rendersDuring } from "./renderProbe";
import { sqlOn } from "./librarySetup";
import type { Headless } from "../test-support/headless";
import { pdfWithText } from "../test-support/pdfFile";
import { noCheckerReason } from "../writer/verificationReport";
import { markup, seedWrittenExam } from "./writtenExam";

let session: AppSession | undefined;
const cleanups: (() => void)[] = [];

afterEach(async () => {
  await session?.close();
  session = undefined;
  for (const cleanup of cleanups.splice(0)) cleanup();
});

/** Waits for a value; the machine running the tests may be busy with builds. */
const poll = <T,>(read: () => Promise<T> | T) => expect.poll(read);

function tempDir(): string {
  const dir = mkdtempSync(join(tmpdir(), "quarrow-writer-pages-"));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

async function openWriter(setup?: (core: Headless) => Promise<void>): Promise<AppSession> {
  const s = await openApp({ setup });
  await s.page.getByRole("button", { name: "세트 만들기" }).click();
  await s.page.locator(".writer-page").waitFor();
  return s;
}

async function chooseFile(page: Page, name: string, bytes: Uint8Array): Promise<void> {
  const path = join(tempDir(), name);
  writeFileSync(path, bytes);
  await page.locator('.writer-refs input[type="file"]').setInputFiles(path);
}

describe("reference manager", () => {
  it("adds a PDF's text, switches it off, deletes it with two clicks and takes pasted text as text", async () => {
    session = await openWriter();
    const { page, core } = session;
    const sql = await sqlOn(core);
    await page.locator(".writer-tabs button", { hasText: "참고 자료" }).click();

    await chooseFile(page, "Official notice.pdf", pdfWithText("Reading passages now have five questions"));
    const row = page.locator(".ref-row");
    await poll(() => row.count()).toBe(1);
    expect(await row.locator(".lib-name").textContent()).toBe("Official notice");
    const [doc] = await sql.select<{ name: string; body: string; enabled: number }>("SELECT name, body, enabled FROM reference_doc");
    expect(doc).toEqual({ name: "Official notice", body: "Reading passages now have five questions", enabled: 1 });
    expect(await row.locator(".lib-meta").textContent()).toBe(`${doc.body.length}자`);

    await row.getByRole("switch").uncheck();
    await poll(async () => (await sql.select<{ enabled: number }>("SELECT enabled FROM reference_doc"))[0].enabled).toBe(0);

    await chooseFile(page, "scan.pdf", pdfWithText(""));
    await page.locator(".writer-refs .error", { hasText: "글자 층이 없습니다" }).waitFor();
    expect(await row.count()).toBe(1);

    await page.locator(".ref-paste input").fill("붙인 글");
    await page.getByLabel("붙여 넣을 글").fill(markup);
    await page.getByRole("button", { name: "글 추가" }).click();
    await poll(() => row.count()).toBe(2);
    expect(await row.nth(1).locator(".lib-name").textContent()).toBe("붙인 글");
    expect(await page.evaluate(() => (window as any).__injected)).toBeUndefined();

    await row.first().locator(".delete-btn").click();
    await row.first().getByRole("button", { name: "삭제 확인" }).click();
    await poll(() => row.count()).toBe(1);
    await poll(() => sql.select("SELECT name FROM reference_doc")).toEqual([{ name: "붙인 글" }]);

    // The form counts only the documents switched on.
    await page.locator(".writer-tabs button", { hasText: "만들기" }).click();
    await page.getByText("참고 자료 사용 (켜 둔 문서 1개)").waitFor();
    // Without a second checker the form says why and leads to the AI settings.
    await page.locator(".writer-form .warn", { hasText: noCheckerReason }).waitFor();
    await page.locator(".writer-form").getByRole("button", { name: "AI 설정" }).click();
    await page.locator('.settings-tabs [aria-selected="true"]', { hasText: "AI" }).waitFor();
  });
});

describe("written sets", () => {
  it("opens the report from the exam view, shows AI text as text, exports a file that reads back and edits into a new set", async () => {
    let seeded = { examId: 0, ids: [] as number[] };
    session = await openApp({ beforeLoad: installRenderCount, setup: async (core) => void (seeded = await seedWrittenExam(core)) });
    const { page, core } = session;
    await page.getByRole("button", { name: "전체 세트" }).click();
    await page.locator(".exam-row").click();
    await page.locator(".exam-view h1").waitFor();

    await page.locator(".exam-test-row").first().getByRole("button", { name: "검증 기록" }).click();
    const view = page.locator(".criteria-view");
    await view.locator(".criteria-table").waitFor();
    expect(await view.locator("h1").textContent()).toBe("검증 기록 · Writing");
    expect(await view.locator(".status-badge").textContent()).toBe("기준 미달");
    expect(await view.locator(".report-reasons").textContent()).toContain(`AI 메모 ${markup}`);
    expect(await view.locator(".report-reasons").textContent()).toContain(noCheckerReason);
    const rows = view.locator("tbody tr");
    const first = rows.first();
    expect(await first.locator(".criterion-value").textContent()).toBe(`${markup} 문장 수`);
    expect(await first.locator(".missed-unit").textContent()).toBe(`W3 ${markup}`);
    expect(await view.locator('tr[data-criterion="J1"] .criterion-value').textContent()).toBe("미검사");
    expect(await view.locator('tr[data-criterion="J1"] td').last().textContent()).toBe("S3");
    expect(await view.locator("img").count()).toBe(0);
    expect(await page.evaluate(() => (window as any).__injected)).toBeUndefined();

    // A recheck without a checker measures the stored sets again and rewrites the report.
    await view.getByRole("button", { name: "검증 다시 하기" }).click();
    await poll(() => first.locator(".criterion-value").textContent()).not.toContain(markup);
    expect(await view.locator(".report-reasons").textContent()).toContain(noCheckerReason);

    // Export: the save dialog's path, then the file read back by the core.
    const dest = join(tempDir(), "written.vrno");
    await core.invoke("headless|dialog", { answer: dest });
    await view.getByRole("button", { name: "내보내기" }).click();
    await view.getByText(`저장했습니다: ${dest}`).waitFor();
    const file = (await core.invoke("package_read", { path: dest })) as { manifest: any; tests: string[] };
    expect(file.manifest).toMatchObject({
      format: 1,
      origin: "ai",
      exam: { title: file.manifest.title, band: null },
      verification: [{ section: "writing", checker: "", cross: false, line: "일치 10/10" }],
      trendCheckedAt: "2026-11-30T08:00:00.000Z",
    });
    expect(file.tests.map((t) => JSON.parse(t).kind)).toEqual(["writing", "writing"]);

    // Editing stores a new set marked as edited; the originals stay.
    await view.getByRole("button", { name: "편집" }).click();
    const editor = page.locator(".set-editor");
    await editor.getByLabel("Build a Sentence 3번 · 덩어리 2", { exact: true }).waitFor();
    const email = editor.getByLabel("Write an Email · 상황", { exact: true });
    await email.fill(`${await email.inputValue()} The meeting room changed.`);
    // Keys typed fast and saved at once are all stored.
    await email.press("End");
    const added = " Room 204 on the second floor.";
    const fields = await editor.locator("textarea").count();
    const renders = await rendersDuring(page, () => page.keyboard.type(added));
    // A key renders the field and the parts of the draft above it, not the editor's other fields.
    expect(renders / added.length).toBeLessThan(fields / 2);
    await editor.getByRole("button", { name: "새 세트로 저장" }).click();
    await page.locator(".criteria-view .criteria-table").waitFor();
    const sql = await sqlOn(core);
    const setIds = () => sql.select<{ id: number }>("SELECT id FROM test ORDER BY id");
    await poll(async () => (await setIds()).length).toBe(3);
    const sets = await setIds();
    expect(sets.slice(0, 2).map((s) => s.id)).toEqual(seeded.ids);
    const [gen] = await sql.select<{ options_json: string }>("SELECT options_json FROM test_gen WHERE test_id = $1", [sets[2].id]);
    const record = JSON.parse(gen.options_json).record;
    expect(record.edited).toBe(true);
    const stored = await sql.select("SELECT p.title, p.body_html, q.prompt FROM passage p LEFT JOIN question_group g ON g.passage_id = p.id LEFT JOIN question q ON q.group_id = g.id WHERE p.test_id = $1", [sets[2].id]);
    expect(JSON.stringify(stored)).toContain("The meeting room changed. Room 204 on the second floor.");
    expect(record.reasons).toContain("편집한 뒤 다시 검사하지 않았습니다.");
    await poll(() => page.locator(".criteria-view .report-reasons").textContent()).toContain("편집한 뒤 다시 검사하지 않았습니다.");
  });
});
