// The set writer's jobs in the web view, with stand-in AI tools that answer at
// once (bench/run-page-bench.sh puts them on PATH in "<dir>/bin"):
// - a whole exam (fresh trend brief, no speech) through the job store, against
//   the same asks sent again as bare ai_complete calls: floor 1.3 × bare + 2 s;
// - a stage change from the store's report to the step text on screen: 100 ms
//   (and, for reference, from the AI reply before it, which adds the page's
//   own work on the reply);
// - the new sets in the library list after "done": 500 ms;
// - a cancel of a sleeping tool until the status is "cancelled": 1 s (the
//   script measures when the tool's process group is gone).
import { createElement, type ReactElement } from "react";
import { flushSync } from "react-dom";
import { invoke, webviewTransport } from "../data/bridge";
import { localStorageKeys } from "../data/keys";
import { isJobActive } from "../ai/jobStore";
import { SetList } from "../sets/SetList";
import { cannedReplies, crossCheckedSettings, writerRoles } from "../test-support/writerStandins/cannedReplies";
import { writerJobs, useWriterJob, type GenerationJobInput } from "../writer/jobs/writerJobs";
import { median, offscreenRoot, shownWhen } from "./measure";

const dir = new URLSearchParams(location.search).get("dir") ?? "";

function writeStandinConfig(plans: unknown[]): Promise<unknown> {
  const text = JSON.stringify({ roles: writerRoles, replies: cannedReplies(), plans });
  // The core writes CSV files only; the script points the stand-ins at this name.
  return invoke("write_text", { dest: `${dir}/bin/writer-config.csv`, text });
}

interface Recorded {
  req: Record<string, unknown>;
}

const asked: Recorded[] = [];
let lastReplyAt = 0;
let inFlight = 0;

/** Passes every call to the window's transport and notes the asks and when their replies came. */
function installRecordingTransport(): void {
  globalThis.__quarrowTransport = {
    async invoke(cmd, args) {
      if (cmd !== "ai_complete") return webviewTransport.invoke(cmd, args);
      asked.push(args as unknown as Recorded);
      inFlight += 1;
      try {
        return await webviewTransport.invoke(cmd, args);
      } finally {
        inFlight -= 1;
        lastReplyAt = performance.now();
      }
    },
    listen: (event, handler) => webviewTransport.listen(event, handler),
  };
}

function StepProbe(): ReactElement {
  return createElement("p", { className: "bench-step" }, useWriterJob().step);
}

const until = async (condition: () => boolean): Promise<void> => {
  while (!condition()) await new Promise((r) => setTimeout(r, 2));
};

const wholeExam = (): GenerationJobInput => ({
  sections: ["reading", "listening", "writing", "speaking"],
  topics: "",
  useRefs: false,
  settings: crossCheckedSettings(),
  geminiKey: false,
});

async function timeWholeExam(): Promise<Record<string, number>> {
  const probe = offscreenRoot();
  const library = offscreenRoot();
  flushSync(() => {
    probe.root.render(createElement(StepProbe));
    library.root.render(createElement(SetList, { title: "전체 세트", onOpen: () => {}, onImport: () => {}, onOpenExam: () => {} }));
  });
  const stageShown: number[] = [];
  const replyToStage: number[] = [];
  const reportedAt = new Map<string, number>();
  const unsubscribe = writerJobs.subscribe(() => {
    const step = writerJobs.get().step;
    if (!reportedAt.has(step)) reportedAt.set(step, performance.now());
  });
  let lastStep = "";
  const observer = new MutationObserver(() => {
    const step = probe.host.textContent ?? "";
    if (step === lastStep) return;
    lastStep = step;
    const now = performance.now();
    const reported = reportedAt.get(step);
    reportedAt.delete(step);
    if (reported !== undefined) stageShown.push(now - reported);
    if (lastReplyAt > 0 && inFlight === 0) replyToStage.push(now - lastReplyAt);
  });
  observer.observe(probe.host, { childList: true, subtree: true, characterData: true });
  const listed = shownWhen(library.host, () => (library.host.textContent ?? "").includes("Writing: Build a Sentence"));
  const started = performance.now();
  writerJobs.start(wholeExam());
  await until(() => !isJobActive(writerJobs.get()));
  const doneAt = performance.now();
  const state = writerJobs.get();
  if (state.status !== "done") throw new Error(`the generation ended ${state.status}: ${state.error ?? ""}`);
  await listed;
  const listedMs = performance.now() - doneAt;
  observer.disconnect();
  unsubscribe();
  probe.remove();
  library.remove();
  return {
    job_ms: doneAt - started,
    asks: asked.length,
    stage_shown_median_ms: median(stageShown),
    stage_shown_max_ms: Math.max(...stageShown),
    stage_shown_floor_ms: 100,
    stage_changes: stageShown.length,
    reply_to_stage_median_ms: median(replyToStage),
    reply_to_stage_max_ms: Math.max(...replyToStage),
    listed_after_done_ms: listedMs,
    listed_floor_ms: 500,
  };
}

/** The same asks again, one after another, without a job. */
async function timeBareAsks(): Promise<number> {
  const asks = asked.splice(0);
  const started = performance.now();
  for (const { req } of asks) {
    const { job: _job, ...bare } = req;
    await webviewTransport.invoke("ai_complete", { req: bare });
  }
  return performance.now() - started;
}

async function timeCancel(): Promise<Record<string, number>> {
  await writeStandinConfig([{ id: "cancel-sleep", role: "writer", action: "sleep", seconds: 60 }]);
  writerJobs.dismiss();
  writerJobs.start({ ...wholeExam(), sections: ["reading"] });
  await until(() => inFlight > 0);
  // Long enough for the tool to be running and asleep, also on a busy machine.
  await new Promise((r) => setTimeout(r, 3000));
  const cancelEpochMs = Date.now();
  const cancelAt = performance.now();
  writerJobs.cancel();
  await until(() => writerJobs.get().status === "cancelled");
  return { cancel_to_cancelled_ms: performance.now() - cancelAt, cancel_epoch_ms: cancelEpochMs, cancel_floor_ms: 1000 };
}

export async function run(): Promise<Record<string, number>> {
  if (dir === "") throw new Error("no scratch folder given");
  localStorage.setItem(
    localStorageKeys.trend,
    JSON.stringify({ checkedAt: new Date().toISOString(), summary: "요약", trends: [], changes: [], mismatch: [], sources: [] }),
  );
  await writeStandinConfig([]);
  installRecordingTransport();
  const exam = await timeWholeExam();
  const bareMs = await timeBareAsks();
  const cancel = await timeCancel();
  return {
    ...exam,
    bare_asks_ms: bareMs,
    job_floor_ms: 1.3 * bareMs + 2000,
    ...cancel,
  };
}
