// Work that must be saved when the learner closes the window. Closing waits
// for every registered callback, but never longer than 1,500 ms.

export const closeSaveTimeoutMs = 1500;

type CloseSaveHook = () => unknown;

const closeSaveHooks = new Set<CloseSaveHook>();
let watcherInstalled = false;

declare global {
  // eslint-disable-next-line no-var
  var __quarrowCloseRequested: (() => Promise<void>) | undefined;
}

/**
 * The window calls this when its close is requested and waits for the
 * promise (the core gives up after 3 s if the page never answers).
 */
function watchWindowClosing(): void {
  if (watcherInstalled) return;
  watcherInstalled = true;
  try {
    globalThis.__quarrowCloseRequested = () => runCloseSaveHooks();
  } catch (e) {
    console.warn("could not watch the window closing", e);
  }
}

export function registerCloseSave(callback: CloseSaveHook): () => void {
  closeSaveHooks.add(callback);
  watchWindowClosing();
  return () => {
    closeSaveHooks.delete(callback);
  };
}

async function runOne(callback: CloseSaveHook): Promise<void> {
  try {
    // Awaiting inside an async step catches a synchronous throw like a rejection.
    await callback();
  } catch (e) {
    console.warn("could not save before closing", e);
  }
}

/** Settles when every hook has settled or 1,500 ms have passed; never rejects. */
export async function runCloseSaveHooks(): Promise<void> {
  if (closeSaveHooks.size === 0) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, closeSaveTimeoutMs);
  });
  try {
    await Promise.race([Promise.all([...closeSaveHooks].map(runOne)), timeout]);
  } finally {
    clearTimeout(timer);
  }
}
