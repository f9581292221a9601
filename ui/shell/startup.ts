// Work the page starts once when its root mounts. None of it is awaited and
// none of it blocks the first screen; failures stay out of the page.
import { invoke, listen } from "../data/bridge";

function pathList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((p): p is string => typeof p === "string") : [];
}

/** Runs `start` at a time of the caller's choosing; returns a function that cancels it while pending. */
export type Schedule = (start: () => void) => () => void;

const atOnce: Schedule = (start) => {
  start();
  return () => {};
};

/**
 * The start-up tasks: the daily automatic backup, the built-in samples and the
 * model-list refresh. Their code is loaded here, on first use, so the first
 * screen does not carry it.
 */
export function startStartupTasks(): void {
  import("../backup/autoBackup").then(
    ({ startAutoBackup }) => startAutoBackup(),
    (error) => console.warn("auto backup failed", error),
  );
  import("../sets/sampleInstall")
    .then(({ installSamplesOnce }) => installSamplesOnce())
    .catch((error) => console.warn("samples", error));
  // Last, so the tools it starts never hold up the other tasks.
  Promise.all([import("../ai/modelCatalog"), import("../ai/settings")])
    .then(([{ refreshModelCatalog }, { loadAiSettings }]) => refreshModelCatalog(loadAiSettings()))
    .catch((error) => console.warn("model catalog refresh failed", error));
}

/**
 * Starts the start-up work: set files named on the command line and set files
 * handed over by later launches both go to `onOpenedFiles` from the start; the
 * start-up tasks run when `scheduleTasks` says (at once unless given). Returns
 * the function that stops listening for later launches and cancels tasks not
 * started yet.
 */
export function startStartupWork(onOpenedFiles: (paths: string[]) => void, scheduleTasks: Schedule = atOnce): () => void {
  invoke("take_opened_files").then(
    (paths) => onOpenedFiles(pathList(paths)),
    () => {},
  );
  const cancelTasks = scheduleTasks(startStartupTasks);

  let stopped = false;
  let unlisten: (() => void) | null = null;
  listen("open-set-files", (payload) => onOpenedFiles(pathList(payload))).then(
    (stop) => {
      // Unmounted before the registration completed: remove it as soon as it exists.
      if (stopped) stop();
      else unlisten = stop;
    },
    () => {},
  );
  return () => {
    stopped = true;
    cancelTasks();
    unlisten?.();
  };
}
