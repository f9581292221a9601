// A generation from the writer's page in headless Chromium, with stand-in AI
// tools on the core's PATH: start, watch the stages, cancel, resume after a
// reload, open the exam and the report of the written sets.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { openApp, type AppSession } from "./harness";
import { WriterStandins, crossCheckedSettings, moduleLine } from "../test-support/writerStandins/writerStandins";

let session: AppSession | undefined;
let tools: WriterStandins | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
  tools?.dispose();
  tools = undefined;
});

const poll = <T,>(read: () => Promise<T> | T, timeout = 30_000) => expect.poll(read, { timeout });

function processGroupAlive(pgid: number): boolean {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

describe("a generation from the writer's page", () => {
  it("shows its stages, cancels, resumes after a reload and opens the exam and its report", async () => {
    tools = new WriterStandins();
    const speakingWrite = moduleLine({ section: "speaking" });
    tools.setPlans([{ id: "slow", role: "writer", firstLine: speakingWrite, action: "sleep", seconds: 60 }]);
    const settings = JSON.stringify(crossCheckedSettings());
    const brief = JSON.stringify({ checkedAt: new Date().toISOString(), summary: "요약", trends: [], changes: [], mismatch: [], sources: [] });
    session = await openApp({
      env: tools.env,
      beforeLoad: async (page) => {
        await page.addInitScript(
          ([ai, trend]) => {
            localStorage.setItem("quarrow.ai", ai);
            localStorage.setItem("quarrow.trend", trend);
          },
          [settings, brief],
        );
      },
    });
    const { page } = session;
    await page.getByRole("button", { name: "세트 만들기" }).click();
    const form = page.locator(".writer-form");
    await form.waitFor();
    await form.getByText("검증 AI: Codex CLI").waitFor();
    await form.getByText("Gemini API 키가 없어 음성은 만들지 않습니다", { exact: false }).waitFor();
    for (const name of ["Reading", "Listening"]) await form.locator(".section-choice", { hasText: name }).locator("input").uncheck();
    // The notice names only the chosen sections that need speech, and goes with the last of them.
    const notice = form.locator(".writer-notice", { hasText: "Gemini API 키가 없어" });
    await poll(() => notice.textContent()).toBe("Gemini API 키가 없어 음성은 만들지 않습니다. Speaking 세트는 음성 없이 저장됩니다.");
    const speakingChoice = form.locator(".section-choice", { hasText: "Speaking" }).locator("input");
    await speakingChoice.uncheck();
    await poll(() => notice.count()).toBe(0);
    await speakingChoice.check();
    await form.getByRole("button", { name: "만들기 시작" }).click();

    // Writing finishes, speaking's writer is slow: the stages and the sidebar percent show it.
    const progress = page.locator(".job-progress");
    await progress.locator("h2", { hasText: "Writing · Speaking" }).waitFor();
    const stage = (section: string) => progress.locator(`.stage-list li[data-section="${section}"] .stage-name`);
    await poll(() => stage("writing").textContent()).toBe("완료");
    await poll(() => stage("speaking").textContent()).toBe("문제 쓰기");
    await poll(() => progress.locator(".job-step").textContent()).toMatch(/^\d+% · Speaking · 문제 쓰기$/);
    await poll(() => page.locator(".sidebar .writer-percent").textContent()).toMatch(/^\d+%$/);
    await poll(() => tools!.asks().some((a) => a.firstLine === speakingWrite)).toBe(true);
    const slow = tools.asks().find((a) => a.firstLine === speakingWrite)!;

    await progress.getByRole("button", { name: "취소" }).click();
    await progress.and(page.locator('[data-status="cancelled"]')).waitFor({ timeout: 30_000 });
    await poll(() => processGroupAlive(slow.pgid)).toBe(false);
    await progress.getByRole("button", { name: "이어 만들기" }).waitFor();
    await poll(() => page.locator(".sidebar .writer-percent").count()).toBe(0);

    // After a reload the form offers the stored generation.
    tools.setPlans([]);
    const asksBefore = tools.asks().length;
    await page.reload();
    await page.getByRole("button", { name: "세트 만들기" }).click();
    await page.locator(".resume-box", { hasText: /^멈춘 생성: Writing · Speaking \(\d{4}-\d\d-\d\d \d\d:\d\d\)/ }).waitFor();
    await page.locator(".resume-box").getByRole("button", { name: "이어 만들기" }).click();
    await page.locator('.job-progress[data-status="done"]').waitFor({ timeout: 60_000 });
    const resumedAsks = tools.asks().slice(asksBefore);
    expect(resumedAsks.some((a) => a.firstLine === moduleLine({ section: "writing" }))).toBe(false);
    expect(resumedAsks.some((a) => a.firstLine === speakingWrite)).toBe(true);

    const reports = page.locator(".section-report");
    await poll(() => reports.count()).toBe(2);
    for (const section of ["writing", "speaking"]) {
      const card = page.locator(`.section-report[data-section="${section}"]`);
      expect(await card.locator(".verification-line").textContent()).not.toBe("");
      expect(["통과", "보류", "기준 미달"]).toContain(await card.locator(".status-badge").textContent());
    }

    await page.locator(".section-report[data-section=writing]").getByRole("button", { name: "검증 기록" }).click();
    await page.locator(".criteria-view h1", { hasText: "검증 기록 · Writing" }).waitFor();
    await poll(() => page.locator(".criteria-view tbody tr").count()).toBeGreaterThan(0);
    await page.locator(".criteria-view").getByRole("button", { name: "돌아가기" }).click();

    // The file exported from the result page carries the exam's own title.
    const dest = join(mkdtempSync(join(tmpdir(), "quarrow-writer-export-")), "exam.vrno");
    await session.core.invoke("headless|dialog", { answer: dest });
    await page.locator(".job-progress").getByRole("button", { name: "내보내기" }).click();
    await page.getByText(`저장했습니다: ${dest}`).waitFor();
    const exported = (await session.core.invoke("package_read", { path: dest })) as { manifest: { title: string } };
    expect(exported.manifest.title).toMatch(/^TOEFL 모의고사 \d{4}-\d\d-\d\d \d\d:\d\d$/);
    rmSync(dirname(dest), { recursive: true, force: true });

    await page.locator(".job-progress").getByRole("button", { name: "모의고사 열기" }).click();
    await page.locator(".exam-view .exam-test-row").first().waitFor();
    await poll(() => page.locator(".exam-view .exam-test-row").count()).toBe(3);
    await page.locator(".exam-view .exam-test-row").first().getByRole("button", { name: "검증 기록" }).click();
    await page.locator(".criteria-view .criteria-table").waitFor();
  });
});
