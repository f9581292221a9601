import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { aiComplete, cancelAiJob, cancelledText, checkCliStatus, completeRequest, endAiJob, listCliModels } from "./client";
import { createJobStore, jobPercent, type JobState } from "./jobStore";
import { defaultAiSettings, type AiSettings } from "./settings";
import { StandinTools } from "./standins";

let tools: StandinTools;
let core: Headless;

beforeAll(() => {
  tools = new StandinTools();
  core = installHeadless({ env: tools.env });
});

afterAll(async () => {
  await core.dispose();
  tools.dispose();
});

const settings: AiSettings = defaultAiSettings();

describe("aiComplete", () => {
  it("builds the request: null path, no job key without a job", () => {
    const request = completeRequest(settings, "sys", "prompt");
    expect(request).toEqual({ provider: "claude-cli", model: "opus", cliPath: null, effort: "", speed: "", system: "sys", prompt: "prompt" });
    expect("job" in request).toBe(false);
    expect("job" in completeRequest(settings, "s", "p", { job: "" })).toBe(false);
    expect(completeRequest({ ...settings, cliPaths: { ...settings.cliPaths, "claude-cli": "/x" } }, "s", "p", { job: "j" })).toMatchObject({
      cliPath: "/x",
      job: "j",
    });
  });

  it("runs the chosen tool through the core", async () => {
    tools.set("claude", "out", JSON.stringify({ result: "An answer", modelUsage: { "claude-opus-5": {} }, usage: { output_tokens: 4 } }));
    const reply = await aiComplete(settings, "", "What is it?");
    expect(reply).toEqual({ text: "An answer", model: "claude-opus-5", inputTokens: null, outputTokens: 4 });
    expect(tools.inputs("claude")).toContain("What is it?");
  });

  it("passes the core's texts unchanged", async () => {
    const codex = { ...settings, provider: "codex-cli" as const, effort: { ...settings.effort, "codex-cli": "turbo" } };
    await expect(aiComplete(codex, "", "p")).rejects.toThrow("알 수 없는 추론 강도: turbo");
    tools.set("agy", "models.out", "gemini-3.8-flash\tfast\n");
    expect(await listCliModels({ ...settings, provider: "antigravity-cli" })).toEqual(["gemini-3.8-flash"]);
    expect((await checkCliStatus(settings, "antigravity-cli")).account).toBe("모델 1개 사용 가능");
  });
});

describe("jobPercent", () => {
  const plan = () => [["a"], ["b"], ["c", "d"], ["e"]];
  it.each([
    ["a step in the third phase", { s: "c" }, "running", 2 / 4],
    ["a step in no phase", { s: "zzz" }, "running", 3 / 4],
    ["the done step", { s: "done" }, "running", 1],
  ] as const)("%s", (_n, progress, status, fraction) => {
    expect(jobPercent(["s"], progress, status, plan, "done", 95)).toBe(Math.round(fraction * 95));
  });
  it("counts sections without a step as zero; saving gives at least the share; done gives 100", () => {
    expect(jobPercent(["s", "t"], { s: "done" }, "running", plan, "done", 95)).toBe(48);
    expect(jobPercent(["s"], {}, "saving", plan, "done", 95)).toBe(95);
    expect(jobPercent([], {}, "running", plan, "done", 95)).toBe(0);
    expect(jobPercent([], {}, "done", plan, "done", 95)).toBe(100);
  });
});

type Deferred = { resolve: (v: { reports: unknown; result: unknown }) => void; reject: (e: unknown) => void };

function testStore(cancel: (job: string) => Promise<void> = async () => {}) {
  const runs: { job: string; onProgress: (s: string, st: string) => void; onSaving: () => void; deferred: Deferred }[] = [];
  const ended: string[] = [];
  const store = createJobStore<string>({
    describe: (label) => ({ label, sections: ["reading", "listening"], planOf: () => [["plan"], ["write"], ["check"]] }),
    run: (_req, context) =>
      new Promise((resolve, reject) => {
        runs.push({ job: context.job, onProgress: context.onProgress, onSaving: context.onSaving, deferred: { resolve, reject } });
        context.signal.addEventListener("abort", () => reject(new Error(cancelledText)));
      }),
    cancel,
    end: async (job) => void ended.push(job),
    doneStep: "done",
    share: 95,
    stepText: (section, step) => `${section}:${step}`,
  });
  return { store, runs, ended };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("createJobStore", () => {
  it("runs, reports progress that never falls, saves and finishes", async () => {
    const { store, runs, ended } = testStore();
    const seen: JobState[] = [];
    store.subscribe(() => seen.push(store.get()));
    store.start("writer");
    expect(store.get()).toMatchObject({ status: "running", label: "writer", step: "준비 중", percent: 0 });
    expect(store.get().id).toMatch(/^job-[0-9a-z]+-[0-9a-z]{6}$/);
    expect(() => store.start("again")).toThrow("다른 생성이 진행 중입니다.");
    runs[0].onProgress("reading", "check");
    expect(store.get()).toMatchObject({ percent: 32, step: "reading:check" });
    runs[0].onProgress("reading", "plan");
    expect(store.get().percent).toBe(32);
    runs[0].onSaving();
    expect(store.get()).toMatchObject({ status: "saving", percent: 95, step: "저장 중" });
    expect(store.cancel()).toBe(false);
    runs[0].deferred.resolve({ reports: "r", result: "x" });
    await settle();
    expect(store.get()).toMatchObject({ status: "done", percent: 100, step: "완료", reports: "r", result: "x" });
    expect(store.get().finishedAt).not.toBeNull();
    expect(ended).toEqual([runs[0].job]);
    expect(seen.length).toBeGreaterThan(4);

    const id = store.get().id;
    store.dismiss();
    expect(store.get()).toMatchObject({ status: "idle", id: "" });
    runs[0].onProgress("listening", "done");
    expect(store.get()).toMatchObject({ status: "idle", id: "", progress: {} });
    expect(id).not.toBe("");
  });

  it("fails with the error text, and a throwing listener does not stop the others", async () => {
    const { store, runs } = testStore();
    let calls = 0;
    store.subscribe(() => {
      throw new Error("listener");
    });
    store.subscribe(() => void calls++);
    store.start("w");
    runs[0].deferred.reject("모델이 빈 답변을 보냈습니다.");
    await settle();
    expect(store.get()).toMatchObject({ status: "failed", error: "모델이 빈 답변을 보냈습니다." });
    expect(calls).toBeGreaterThan(1);
  });

  it("keeps a failed cancel's text and still ends as cancelled", async () => {
    const { store, ended } = testStore(async () => {
      throw "실행 중인 AI를 끝내지 못했습니다: denied";
    });
    store.start("w");
    expect(store.cancel()).toBe(true);
    expect(store.get()).toMatchObject({ status: "cancelling", step: "취소하는 중" });
    await settle();
    await settle();
    expect(store.get()).toMatchObject({
      status: "cancelled",
      step: "취소됨",
      error: "생성은 멈췄지만 실행 중인 AI를 끄지 못했습니다: 실행 중인 AI를 끝내지 못했습니다: denied",
    });
    expect(ended).toHaveLength(1);
  });

  it("cancels a hanging tool in the core", async () => {
    tools.set("codex", "mode", "hang");
    const codex: AiSettings = { ...settings, provider: "codex-cli" };
    const store = createJobStore<string>({
      describe: (label) => ({ label, sections: ["s"], planOf: () => [["ask"]] }),
      run: async (_req, context) => {
        context.onProgress("s", "ask");
        const reply = await aiComplete(codex, "", "p", { job: context.job });
        return { reports: null, result: reply.text };
      },
      cancel: cancelAiJob,
      end: endAiJob,
      doneStep: "done",
      share: 95,
      stepText: (_s, step) => step,
    });
    const before = tools.callCount("codex");
    store.start("hanging");
    while (tools.callCount("codex") === before) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 100));
    const started = Date.now();
    expect(store.cancel()).toBe(true);
    await new Promise<void>((resolve) => {
      const stop = store.subscribe(() => {
        if (store.get().status === "cancelled") {
          stop();
          resolve();
        }
      });
    });
    expect(Date.now() - started).toBeLessThan(5000);
    expect(store.get().error).toBeNull();
    tools.set("codex", "mode", "");
  });
});
