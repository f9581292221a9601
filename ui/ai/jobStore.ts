// A small observable store that runs one long cancellable AI job at a time and
// reports its progress. Every update names its job id, so callbacks of an
// earlier job never touch a newer one.
import { useSyncExternalStore } from "react";
import { errorText } from "../common/errorText";

export type JobStatus = "idle" | "running" | "saving" | "cancelling" | "done" | "failed" | "cancelled";

export interface JobState {
  status: JobStatus;
  id: string;
  startedAt: string;
  finishedAt: string | null;
  label: string;
  sections: string[];
  progress: Record<string, string>;
  percent: number;
  step: string;
  reports: unknown;
  error: string | null;
  result: unknown;
}

export interface JobContext {
  job: string;
  signal: AbortSignal;
  onProgress: (section: string, step: string) => void;
  onSaving: () => void;
}

export interface JobSpec<Request> {
  describe: (request: Request) => { label: string; sections: string[]; planOf: (section: string) => string[][] };
  run: (request: Request, context: JobContext) => Promise<{ reports: unknown; result: unknown }>;
  cancel: (job: string) => Promise<void>;
  end: (job: string) => Promise<void>;
  doneStep: string;
  share: number;
  stepText: (section: string, step: string) => string;
}

export interface JobStore<Request> {
  start: (request: Request) => void;
  cancel: () => boolean;
  dismiss: () => void;
  get: () => JobState;
  subscribe: (listener: () => void) => () => void;
  use: () => JobState;
}

export const busyText = "다른 생성이 진행 중입니다.";

const initialState: JobState = Object.freeze({
  status: "idle",
  id: "",
  startedAt: "",
  finishedAt: null,
  label: "",
  sections: [],
  progress: {},
  percent: 0,
  step: "",
  reports: null,
  error: null,
  result: null,
}) as JobState;

export function isJobActive(state: Pick<JobState, "status">): boolean {
  return state.status === "running" || state.status === "saving" || state.status === "cancelling";
}

export function jobPercent(
  sections: readonly string[],
  progress: Readonly<Record<string, string>>,
  status: JobStatus,
  planOf: (section: string) => string[][],
  doneStep: string,
  share: number,
): number {
  if (status === "done") return 100;
  let sum = 0;
  for (const section of sections) {
    const step = progress[section];
    if (step === undefined) continue;
    const plan = planOf(section);
    if (plan.length === 0) continue;
    const phase = plan.findIndex((steps) => steps.includes(step));
    const position = step === doneStep ? plan.length : phase >= 0 ? phase : plan.length - 1;
    sum += position / plan.length;
  }
  const value = sections.length === 0 ? 0 : Math.round((sum / sections.length) * share);
  return status === "saving" ? Math.max(value, share) : value;
}

function newJobId(): string {
  let random = "";
  while (random.length < 6) random += Math.floor(Math.random() * 36).toString(36);
  return `job-${Date.now().toString(36)}-${random}`;
}

interface ActiveRun {
  id: string;
  controller: AbortController;
  settled: boolean;
  cancelling: Promise<void> | null;
}

export function createJobStore<Request>(spec: JobSpec<Request>): JobStore<Request> {
  let state: JobState = initialState;
  let active: ActiveRun | null = null;
  let planOf: (section: string) => string[][] = () => [];
  const listeners = new Set<() => void>();

  function publish(next: JobState): void {
    state = next;
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch (error) {
        console.error("job listener failed", error);
      }
    }
  }

  /** Applies `change` only while the state still belongs to job `id`. */
  function update(id: string, change: (current: JobState) => Partial<JobState>): void {
    if (state.id !== id) return;
    publish({ ...state, ...change(state) });
  }

  function stepTextOf(progress: Record<string, string>, sections: readonly string[]): string {
    const running = sections.find((s) => progress[s] !== undefined && progress[s] !== spec.doneStep);
    if (running !== undefined) return spec.stepText(running, progress[running]);
    const last = [...sections].reverse().find((s) => progress[s] !== undefined);
    return last !== undefined ? spec.stepText(last, progress[last]) : "준비 중";
  }

  function percentOf(current: JobState, progress: Record<string, string>, status: JobStatus): number {
    return Math.max(current.percent, jobPercent(current.sections, progress, status, planOf, spec.doneStep, spec.share));
  }

  async function finish(run: ActiveRun, outcome: { ok: true; value: { reports: unknown; result: unknown } } | { ok: false; error: unknown }) {
    run.settled = true;
    if (run.cancelling) await run.cancelling;
    try {
      await spec.end(run.id);
    } catch (error) {
      console.error("ending the job failed", error);
    }
    if (active === run) active = null;
    const finishedAt = new Date().toISOString();
    update(run.id, (current) => {
      if (outcome.ok) {
        return { status: "done", percent: 100, step: "완료", reports: outcome.value.reports, result: outcome.value.result, finishedAt };
      }
      if (current.status === "cancelling" || run.controller.signal.aborted) return { status: "cancelled", step: "취소됨", finishedAt };
      return { status: "failed", error: errorText(outcome.error), finishedAt };
    });
  }

  function start(request: Request): void {
    if (active || isJobActive(state)) throw new Error(busyText);
    const described = spec.describe(request);
    planOf = described.planOf;
    const run: ActiveRun = { id: newJobId(), controller: new AbortController(), settled: false, cancelling: null };
    active = run;
    publish({
      ...initialState,
      status: "running",
      id: run.id,
      startedAt: new Date().toISOString(),
      label: described.label,
      sections: [...described.sections],
      step: "준비 중",
    });
    const context: JobContext = {
      job: run.id,
      signal: run.controller.signal,
      onProgress: (section, step) =>
        update(run.id, (current) => {
          if (current.status !== "running") return {};
          const progress = { ...current.progress, [section]: step };
          return { progress, percent: percentOf(current, progress, "running"), step: stepTextOf(progress, current.sections) };
        }),
      onSaving: () =>
        update(run.id, (current) =>
          current.status !== "running"
            ? {}
            : { status: "saving", percent: percentOf(current, current.progress, "saving"), step: "저장 중" },
        ),
    };
    let running: Promise<{ reports: unknown; result: unknown }>;
    try {
      running = spec.run(request, context);
    } catch (error) {
      running = Promise.reject(error);
    }
    running.then(
      (value) => finish(run, { ok: true, value }),
      (error) => finish(run, { ok: false, error }),
    );
  }

  function cancel(): boolean {
    const run = active;
    if (state.status !== "running" || !run || run.id !== state.id || run.settled) return false;
    publish({ ...state, status: "cancelling", step: "취소하는 중" });
    run.controller.abort();
    run.cancelling = spec.cancel(run.id).catch((error) => {
      update(run.id, () => ({ error: `생성은 멈췄지만 실행 중인 AI를 끄지 못했습니다: ${errorText(error)}` }));
    });
    return true;
  }

  function dismiss(): void {
    if (active || state.status === "idle" || isJobActive(state)) return;
    publish(initialState);
  }

  const get = () => state;
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  };

  return {
    start,
    cancel,
    dismiss,
    get,
    subscribe,
    use: () => useSyncExternalStore(subscribe, get, get),
  };
}
