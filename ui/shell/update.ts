// The update record that the core's self-updater offers, and the install
// sequence. Everything that can fail (download, signature check, write) is
// done before pending work is saved and AI jobs are ended, so that the
// install itself is one rename and a failure leaves the running program whole.
import { runCloseSaveHooks } from "../common/closeSave";
import { invoke, listen } from "../data/bridge";
import { waitForSaves } from "../data/saveQueue";

export const installBusyMessage = "AI 생성이 끝나거나 취소한 뒤에 설치하십시오.";

export type DownloadEvent =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

export interface UpdateRecord {
  version: string;
  currentVersion: string;
  /** Downloads and checks the package; `onEvent` sees its events before the promise settles. */
  download(onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
  close(): Promise<void>;
}

interface Offer {
  rid: number;
  version: string;
  currentVersion: string;
}

function updateRecord({ rid, version, currentVersion }: Offer): UpdateRecord {
  return {
    version,
    currentVersion,
    async download(onEvent) {
      const unlisten = await listen<DownloadEvent & { rid: number }>("updater-download", (payload) => {
        if (payload.rid === rid) onEvent(payload);
      });
      try {
        await invoke("updater|download", { rid });
      } finally {
        unlisten();
      }
    },
    install: async () => {
      await invoke("updater|install", { rid });
    },
    close: async () => {
      await invoke("resources|close", { rid });
    },
  };
}

/** The newer release, or null when this one is current (or no update server is set). */
export async function checkForUpdate(): Promise<UpdateRecord | null> {
  const offer = await invoke<Offer | null>("updater|check");
  return offer ? updateRecord(offer) : null;
}

/** A whole percentage, or null while the total is not known. */
export type UpdateProgress = number | null;

export interface DownloadCount {
  total: number;
  received: number;
}

/** Counts one download event; the progress to show after it. */
export function countDownload(count: DownloadCount, event: DownloadEvent): UpdateProgress | undefined {
  if (event.event === "Started") {
    count.total = event.contentLength ?? 0;
    count.received = 0;
    return count.total > 0 ? 0 : null;
  }
  if (event.event === "Progress") {
    count.received += event.chunkLength;
    return count.total > 0 ? Math.min(100, Math.round((count.received / count.total) * 100)) : null;
  }
  return undefined;
}

/**
 * Downloads, saves pending work, ends AI jobs, installs and restarts. On
 * success the program restarts and the promise never settles; on failure it
 * rejects with a text, as the core's calls do.
 */
export async function installUpdate(
  update: UpdateRecord,
  onProgress: (progress: UpdateProgress) => void,
  isBusy?: () => Promise<boolean>,
): Promise<never> {
  if (isBusy && (await isBusy())) throw installBusyMessage;
  const count: DownloadCount = { total: 0, received: 0 };
  await update.download((event) => {
    const progress = countDownload(count, event);
    if (progress !== undefined) onProgress(progress);
  });
  if (isBusy && (await isBusy())) throw installBusyMessage;
  await runCloseSaveHooks();
  await waitForSaves();
  await invoke("ai_end_all_jobs");
  await update.install();
  await invoke("process|restart");
  return new Promise<never>(() => {});
}
