// Speech in a whole generation, the audio job and the recheck job, against the
// real core with a loopback Gemini, a private keyring and stand-in AI tools.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { isJobActive } from "../../ai/jobStore";
import { saveGeminiKey } from "../../ai/client";
import { databaseUrl } from "../../data/db";
import { loadSet } from "../../data/sets";
import { getSetGeneration } from "../../data/writerRecords";
import { localStorageKeys } from "../../data/keys";
import { GeminiServer } from "../../test-support/geminiServer";
import { installHeadless, type Headless } from "../../test-support/headless";
import { PrivateKeyring } from "../../test-support/keyring";
import { MemoryStorage } from "../../test-support/pageGlobals";
import { WriterStandins, crossCheckedSettings } from "../../test-support/writerStandins/writerStandins";
import { audioPendingReason, noCheckerReason, readVerificationReport } from "../verificationReport";
import type { GenerationOptions } from "./generationJob";
import { writerJobs, type WriterJobInput } from "./writerJobs";

const storage = new MemoryStorage();
let tools: WriterStandins;
let core: Headless;
let keyring: PrivateKeyring;
let gemini: GeminiServer;

function speechReply(): { status: number; body: unknown } {
  const pcm = Buffer.alloc(3200);
  for (let i = 0; i < 1600; i++) pcm.writeInt16LE(Math.round(6000 * Math.sin((2 * Math.PI * 440 * i) / 16000)), 2 * i);
  const part = { inlineData: { mimeType: "audio/L16;codec=pcm;rate=16000", data: pcm.toString("base64") } };
  return { status: 200, body: { candidates: [{ content: { parts: [part] }, finishReason: "STOP" }] } };
}

beforeAll(async () => {
  vi.stubGlobal("localStorage", storage);
  gemini = await GeminiServer.start();
  keyring = await PrivateKeyring.start();
  tools = new WriterStandins();
  core = installHeadless({ env: { ...tools.env, ...keyring.env, QUARROW_GEMINI_BASE_URL: gemini.base } });
  await core.invoke("sql|load", { db: databaseUrl });
  await saveGeminiKey("page-key");
});

afterAll(async () => {
  vi.unstubAllGlobals();
  await core.dispose();
  tools.dispose();
  keyring.stop();
  await gemini.close();
});

beforeEach(() => {
  storage.setItem(localStorageKeys.trend, JSON.stringify({ checkedAt: new Date().toISOString(), summary: "요약", trends: [], changes: [], mismatch: [], sources: [] }));
  tools.reset();
  gemini.reply = speechReply();
  gemini.requests.length = 0;
});

async function runJob(input: WriterJobInput) {
  writerJobs.dismiss();
  writerJobs.start(input);
  const end = performance.now() + 240_000;
  while (isJobActive(writerJobs.get())) {
    if (performance.now() > end) throw new Error("the job did not end");
    await new Promise((r) => setTimeout(r, 10));
  }
  const state = writerJobs.get();
  expect(state.error).toBeNull();
  expect(state.status).toBe("done");
  return state.result as { examId: number | null; testIds: number[] };
}

const generation = (sections: string[]): WriterJobInput => ({ sections, topics: "", useRefs: false, settings: crossCheckedSettings(), geminiKey: true });

async function reportOf(id: number) {
  return readVerificationReport((await getSetGeneration<GenerationOptions>(id))?.options.record);
}

describe("speech", { timeout: 300_000 }, () => {
  it("gives every listening and speaking passage of a whole exam its audio", async () => {
    const { examId, testIds } = await runJob(generation(["reading", "listening", "writing", "speaking"]));
    expect(examId).not.toBeNull();
    const sets = await Promise.all(testIds.map(loadSet));
    expect(sets.map((s) => s.kind)).toEqual(["reading", "listening", "writing", "writing", "speaking"]);
    const spoken = sets.filter((s) => s.kind === "listening" || s.kind === "speaking");
    const passages = spoken.flatMap((s) => s.passages);
    expect(passages.every((p) => /^aud-[0-9a-f]{32}\.mp3$/.test(p.audio ?? ""))).toBe(true);
    expect(gemini.requests.length).toBe(passages.length);
    const strays = gemini.requests.filter((r) => !(r.url.includes("gemini-3.8-flash-tts") && r.key === "page-key"));
    expect(strays.map((r) => [r.url, r.key])).toEqual([]);
    for (const set of spoken) expect((await reportOf(set.id))?.audioPending).toBeUndefined();
  });

  it("makes no audio without a Gemini key and leaves the report waiting for it", async () => {
    const { testIds } = await runJob({ ...generation(["speaking"]), geminiKey: false } as WriterJobInput);
    expect(gemini.requests).toEqual([]);
    expect(Object.values(writerJobs.get().progress)).toEqual(["done"]);
    const report = await reportOf(testIds[0]);
    expect(report).toMatchObject({ status: "pending", audioPending: true });
    expect(report?.reasons).toContain(audioPendingReason);
  });

  it("fills the passages left without audio and clears the audio reason", async () => {
    gemini.reply = { status: 500, body: { error: { message: "overloaded" } } };
    const { testIds } = await runJob(generation(["speaking"]));
    const [id] = testIds;
    const before = await loadSet(id);
    expect(before.passages.every((p) => !p.audio)).toBe(true);
    expect((await reportOf(id))?.audioPending).toBe(true);

    gemini.reply = speechReply();
    gemini.requests.length = 0;
    const filled = await runJob({ kind: "audio", tests: [{ id, kind: "speaking" }], settings: crossCheckedSettings() });
    expect(filled.testIds).toEqual([id]);
    const after = await loadSet(id);
    expect(after.passages.every((p) => /^aud-/.test(p.audio ?? ""))).toBe(true);
    expect(gemini.requests).toHaveLength(after.passages.length);
    const report = await reportOf(id);
    expect(report?.audioPending).toBeUndefined();
    expect(report?.reasons.join(" ")).not.toContain("음성");
    expect(writerJobs.get().reports).toEqual([expect.objectContaining({ section: "speaking", total: 0 })]);
  });
});

describe("rechecking saved sets", { timeout: 120_000 }, () => {
  it("without a checker rewrites the reports as unchecked and asks nothing", async () => {
    const { testIds } = await runJob({ ...generation(["writing"]), geminiKey: false } as WriterJobInput);
    expect((await reportOf(testIds[0]))?.status).toBe("sellable");
    tools.reset();
    const settings = { ...crossCheckedSettings(), verifier: { provider: "" as const, model: "" } };
    await runJob({ kind: "recheck", tests: testIds.map((id) => ({ id, kind: "writing" as const })), settings });
    expect(tools.asks()).toEqual([]);
    for (const id of testIds) {
      const report = await reportOf(id);
      expect(report?.status).toBe("pending");
      expect(report?.checker).toBeNull();
      expect(report?.reasons).toContain(noCheckerReason);
      const aiCriteria = report!.criteria.filter((c) => c.ok === null);
      expect(aiCriteria.length).toBeGreaterThan(0);
      expect(aiCriteria.every((c) => c.value === "미검사")).toBe(true);
    }
  });

  it("with a checker asks only the checker, also for sets that an earlier run stored", async () => {
    // A second run a minute later makes a new Build a Sentence set (its title
    // carries the minute) and reuses the email and discussion set stored first.
    vi.useFakeTimers({ toFake: ["Date"], now: new Date("2026-03-02T09:30:00Z") });
    try {
      storage.setItem(localStorageKeys.trend, JSON.stringify({ checkedAt: new Date().toISOString(), summary: "요약", trends: [], changes: [], mismatch: [], sources: [] }));
      const first = await runJob({ ...generation(["writing"]), geminiKey: false } as WriterJobInput);
      vi.setSystemTime(new Date("2026-03-02T09:31:00Z"));
      const { testIds } = await runJob({ ...generation(["writing"]), geminiKey: false } as WriterJobInput);
      expect(testIds[0]).toBeGreaterThan(testIds[1]);
      expect(testIds[1]).toBe(first.testIds[1]);
      const old = await reportOf(testIds[0]);
      const asked = tools.asks().length;
      vi.setSystemTime(new Date("2026-03-02T09:32:00Z"));
      await runJob({ kind: "recheck", tests: testIds.map((id) => ({ id, kind: "writing" as const })), settings: crossCheckedSettings() });
      expect(tools.asks().slice(asked).map((a) => `${a.tool}:${a.role}`)).toEqual(["codex:blindSolver", "codex:reviewer"]);
      for (const id of testIds) {
        const report = await reportOf(id);
        expect(report?.status).toBe("sellable");
        expect(report?.checkedAt).not.toBe(old?.checkedAt);
      }
    } finally {
      vi.useRealTimers();
    }
  });
});
