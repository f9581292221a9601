// The install sequence against the real core and a loopback update server:
// progress as the page shows it, the order of the steps, and what a failure
// or a busy check leaves alone.
import { readdirSync, readFileSync } from "node:fs";
import { dirname } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { registerCloseSave } from "../common/closeSave";
import type { Transport } from "../data/bridge";
import { queueSave } from "../data/saveQueue";
import { Headless } from "../test-support/headless";
import { startUpdateServer, type UpdateServer, type UpdateServerOptions } from "../test-support/updateServer";
import {
  checkForUpdate,
  countDownload,
  installBusyMessage,
  installUpdate,
  type DownloadEvent,
  type UpdateProgress,
} from "./update";

const saved = globalThis.__quarrowTransport;
let core: Headless | undefined;
let server: UpdateServer | undefined;
const cleanups: (() => void)[] = [];

afterEach(async () => {
  globalThis.__quarrowTransport = saved;
  for (const c of cleanups.splice(0)) c();
  await core?.dispose();
  await server?.close();
  core = undefined;
  server = undefined;
});

/** A core pointed at a fresh update server; every command the page sends is logged in `log`. */
async function start(options: UpdateServerOptions = {}) {
  server = await startUpdateServer(options);
  core = new Headless({ env: server.env });
  const target = core;
  const log: string[] = [];
  const transport: Transport = {
    invoke: (cmd, args) => {
      log.push(cmd);
      return target.invoke(cmd, args);
    },
    listen: (event, handler) => target.listen(event, handler),
  };
  globalThis.__quarrowTransport = transport;
  const update = await checkForUpdate();
  if (!update) throw new Error("no update offered");
  return { update, log, server, core: target };
}

const exited = (c: Headless) =>
  new Promise<void>((r) => (c.child.exitCode !== null ? r() : c.child.once("exit", () => r())));

describe("countDownload", () => {
  const run = (events: DownloadEvent[]) => {
    const count = { total: 0, received: 0 };
    return events.map((e) => countDownload(count, e));
  };
  it.each([
    {
      name: "announced total",
      events: [
        { event: "Started", contentLength: 1000 },
        { event: "Progress", chunkLength: 333 },
        { event: "Progress", chunkLength: 667 },
        { event: "Finished" },
      ] as DownloadEvent[],
      shown: [0, 33, 100, undefined],
    },
    {
      name: "chunks beyond the announced total",
      events: [
        { event: "Started", contentLength: 100 },
        { event: "Progress", chunkLength: 90 },
        { event: "Progress", chunkLength: 90 },
      ] as DownloadEvent[],
      shown: [0, 90, 100],
    },
    {
      name: "no total",
      events: [
        { event: "Started", contentLength: null },
        { event: "Progress", chunkLength: 10 },
        { event: "Progress", chunkLength: 10 },
      ] as DownloadEvent[],
      shown: [null, null, null],
    },
    {
      name: "a total of 0 counts as none",
      events: [
        { event: "Started", contentLength: 0 },
        { event: "Progress", chunkLength: 10 },
      ] as DownloadEvent[],
      shown: [null, null],
    },
  ])("$name", ({ events, shown }) => {
    expect(run(events)).toEqual(shown);
  });
});

describe("installUpdate against the core", () => {
  it("reports whole percentages up to 100 from a package of known length", async () => {
    const { update } = await start({ packageSize: 2 * 1024 * 1024, pieceDelayMs: 60 });
    expect([update.version, update.currentVersion]).toEqual(["0.5.0", "0.4.0"]);
    const shown: UpdateProgress[] = [];
    const count = { total: 0, received: 0 };
    await update.download((e) => {
      const p = countDownload(count, e);
      if (p !== undefined) shown.push(p);
    });
    expect(shown[0]).toBe(0);
    expect(shown.at(-1)).toBe(100);
    expect(shown.length).toBeGreaterThan(3);
    expect(shown.every((p, i) => p !== null && p <= 100 && (i === 0 || p >= shown[i - 1]!))).toBe(true);
  });

  it("shows no number while the length is not announced", async () => {
    const { update } = await start({ noLength: true, pieceDelayMs: 60 });
    const shown: UpdateProgress[] = [];
    const failed = await installUpdate(update, (p) => shown.push(p), async () => shown.length > 0).catch((e) => e);
    expect(failed).toBe(installBusyMessage);
    expect(shown.length).toBeGreaterThan(1);
    expect(shown.every((p) => p === null)).toBe(true);
  });

  it("saves, ends AI jobs, installs and restarts in that order, after the download", async () => {
    const { update, log, server, core } = await start();
    let hookRan!: () => void;
    const hookDone = new Promise<void>((r) => (hookRan = r));
    cleanups.push(
      registerCloseSave(() => {
        log.push("close hook");
        hookRan();
      }),
    );
    // A save still queued when the install starts; it ends only after the hooks.
    void queueSave(async () => {
      await hookDone;
      await new Promise((r) => setTimeout(r, 100));
      log.push("queued save done");
    });
    void installUpdate(update, () => {}).catch(() => {});
    await exited(core);
    expect(log).toEqual([
      "updater|check",
      "updater|download",
      "close hook",
      "queued save done",
      "ai_end_all_jobs",
      "updater|install",
      "process|restart",
    ]);
    expect(core.events.at(-1)).toEqual({ event: "restart", payload: undefined });
    expect(readFileSync(server.target).equals(server.package)).toBe(true);
  });

  it("runs no close hook and ends no AI job when the package fails its check", async () => {
    const { update, log, server } = await start({ badSignature: true });
    cleanups.push(registerCloseSave(() => log.push("close hook")));
    const failed = await installUpdate(update, () => {}).catch((e) => e);
    expect(failed).toBe("업데이트 파일의 서명이 맞지 않아 설치하지 않았습니다.");
    expect(log).toEqual(["updater|check", "updater|download"]);
    expect(readFileSync(server.target, "utf8")).toBe("old program\n");
    expect(readdirSync(dirname(server.target))).toEqual(["quarrow-app"]);
  });

  it("downloads nothing when busy at the start", async () => {
    const { update, log } = await start();
    const failed = await installUpdate(update, () => {}, async () => true).catch((e) => e);
    expect(failed).toBe(installBusyMessage);
    expect(log).toEqual(["updater|check"]);
  });

  it("installs nothing when busy after the download, and the closed record leaves no file", async () => {
    const { update, log, server } = await start();
    let asked = 0;
    const failed = await installUpdate(update, () => {}, async () => ++asked > 1).catch((e) => e);
    expect(failed).toBe(installBusyMessage);
    expect(log).toEqual(["updater|check", "updater|download"]);
    expect(readFileSync(server.target, "utf8")).toBe("old program\n");
    await update.close();
    expect(readdirSync(dirname(server.target))).toEqual(["quarrow-app"]);
  });
});
