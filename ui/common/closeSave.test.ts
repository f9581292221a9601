import { afterEach, describe, expect, it, vi } from "vitest";
import { closeSaveTimeoutMs, registerCloseSave, runCloseSaveHooks } from "./closeSave";

describe("save-before-close hooks", () => {
  const unregister: (() => void)[] = [];
  afterEach(() => {
    unregister.splice(0).forEach((u) => u());
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("closes at once with no hooks", async () => {
    vi.useFakeTimers();
    let done = false;
    void runCloseSaveHooks().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
  });

  it("waits for quick hooks and at most 1,500 ms for one that never settles", async () => {
    vi.useFakeTimers();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    let quick = false;
    unregister.push(registerCloseSave(() => new Promise<void>((r) => setTimeout(() => ((quick = true), r()), 200))));
    unregister.push(
      registerCloseSave(() => {
        throw new Error("sync failure");
      }),
    );
    let done = false;
    void runCloseSaveHooks().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(200);
    expect(quick).toBe(true);
    expect(done).toBe(true);
    expect(warn).toHaveBeenCalledWith("could not save before closing", expect.any(Error));

    unregister.push(registerCloseSave(() => new Promise(() => {})));
    done = false;
    void globalThis.__quarrowCloseRequested!().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(closeSaveTimeoutMs - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });

  it("unregistering removes the hook", async () => {
    const hook = vi.fn();
    registerCloseSave(hook)();
    await runCloseSaveHooks();
    expect(hook).not.toHaveBeenCalled();
  });
});
