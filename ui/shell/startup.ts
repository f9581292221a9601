// Work the page starts once when its root mounts. None of it is awaited and
// none of it blocks the first screen; failures stay out of the page.
import { refreshModelCatalog } from "../ai/modelCatalog";
import { loadAiSettings } from "../ai/settings";
import { startAutoBackup } from "../backup/autoBackup";
import { invoke, listen } from "../data/bridge";
import { installSamplesOnce } from "../sets/sampleInstall";

function pathList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((p): p is string => typeof p === "string") : [];
}

/**
 * Starts the start-up tasks: the daily automatic backup, the model-list
 * refresh, the built-in samples, and set files named on the command line and set files
 * handed over by later launches both go to `onOpenedFiles`. Returns the
 * function that stops listening for later launches.
 */
export function startStartupWork(onOpenedFiles: (paths: string[]) => void): () => void {
  startAutoBackup();
  installSamplesOnce().catch((error) => console.warn("samples", error));
  invoke("take_opened_files").then(
    (paths) => onOpenedFiles(pathList(paths)),
    () => {},
  );
  // Last, so the tools it starts never hold up the hand-over of opened files.
  refreshModelCatalog(loadAiSettings()).catch(() => console.warn("model catalog refresh failed"));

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
    unlisten?.();
  };
}
