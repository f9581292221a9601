import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Headless } from "../test-support/headless";
import type { Transport } from "../data/bridge";
import { startStartupWork } from "./startup";

const saved = globalThis.__quarrowTransport;
let core: Headless | undefined;

afterEach(async () => {
  globalThis.__quarrowTransport = saved;
  await core?.dispose();
  core = undefined;
});

/**
 * The core as the page's transport, with listener registrations held until
 * `release`; `registered` resolves once a listener is in place, `removed` once it is taken away.
 */
function heldListening(target: Headless) {
  let release!: () => void;
  let markRegistered!: () => void;
  let markRemoved!: () => void;
  const released = new Promise<void>((r) => (release = r));
  const registered = new Promise<void>((r) => (markRegistered = r));
  const removed = new Promise<void>((r) => (markRemoved = r));
  const transport: Transport = {
    invoke: (cmd, args) => target.invoke(cmd, args),
    listen: async (event, handler) => {
      await released;
      const stop = await target.listen(event, handler);
      markRegistered();
      return () => {
        stop();
        markRemoved();
      };
    },
  };
  return { transport, release, registered, removed };
}

/** The hand-over alone: these tests leave the start-up tasks unstarted. */
const noTasks = () => () => {};

const secondLaunch = (target: Headless, ...paths: string[]) =>
  target.invoke("headless|second_launch", { args: ["quarrow-app", ...paths], cwd: "/" });

describe("startStartupWork", () => {
  it("hands over the command line's set files, then each later launch's", async () => {
    core = new Headless({ args: ["/s/a.vrno", "/s/b.dedudozi"] });
    const { transport, release, registered } = heldListening(core);
    globalThis.__quarrowTransport = transport;
    const lists: string[][] = [];
    const stop = startStartupWork((paths) => lists.push(paths), noTasks);
    release();
    await expect.poll(() => lists).toEqual([["/s/a.vrno", "/s/b.dedudozi"]]);

    await registered;
    await secondLaunch(core, "/s/c.vrno");
    await expect.poll(() => lists.length).toBe(2);
    expect(lists[1]).toEqual(["/s/c.vrno"]);

    stop();
    // The core sends a launch's event before it answers the launch, so a listener would have had it by now.
    await secondLaunch(core, "/s/d.vrno");
    expect(lists).toHaveLength(2);
  });

  it("hands over a relative set file of the command line resolved against the launch's folder", async () => {
    core = new Headless({ args: ["rel.vrno", "notes.txt", "../up.VRNO"] });
    globalThis.__quarrowTransport = core;
    const lists: string[][] = [];
    const stop = startStartupWork((paths) => lists.push(paths), noTasks);
    await expect.poll(() => lists).toEqual([[resolve("rel.vrno"), resolve("../up.VRNO")]]);
    stop();
  });

  it("removes a listener whose registration completes after it was stopped", async () => {
    core = new Headless();
    const { transport, release, removed } = heldListening(core);
    globalThis.__quarrowTransport = transport;
    const lists: string[][] = [];
    const stop = startStartupWork((paths) => lists.push(paths), noTasks);
    stop();
    release();
    await removed;
    // take_opened_files still answers (an empty list).
    await expect.poll(() => lists).toEqual([[]]);
    // The core sends a launch's event before it answers the launch: it is not delivered.
    await secondLaunch(core, "/s/e.vrno");
    expect(lists).toEqual([[]]);
  });

  it("cancels tasks still waiting for their schedule when stopped", async () => {
    core = new Headless();
    globalThis.__quarrowTransport = { invoke: (cmd, args) => core!.invoke(cmd, args), listen: (e, h) => core!.listen(e, h) };
    let cancelled = false;
    const stop = startStartupWork(() => {}, () => () => (cancelled = true));
    stop();
    expect(cancelled).toBe(true);
  });

  it("ignores a failing hand-over", async () => {
    const refused: string[] = [];
    const failing: Transport = {
      invoke: async (cmd) => {
        refused.push(cmd);
        throw new Error("the native core is not reachable");
      },
      listen: async (event) => {
        refused.push(event);
        throw new Error("no events");
      },
    };
    globalThis.__quarrowTransport = failing;
    const lists: string[][] = [];
    const stop = startStartupWork((paths) => lists.push(paths), noTasks);
    await expect.poll(() => refused).toEqual(["take_opened_files", "open-set-files"]);
    stop();
    expect(lists).toEqual([]);
  });

  it("starts the tasks when scheduled, and leaves the samples alone once they are installed", async () => {
    core = new Headless();
    const db = (await core.invoke("sql|load", { db: "sqlite:vrno.db" })) as string;
    await core.invoke("sql|execute", { db, query: "INSERT INTO app_setting (key, value) VALUES ('samples_installed', '2')", values: [] });
    const calls: string[] = [];
    const answered: { cmd: string; args: unknown }[] = [];
    globalThis.__quarrowTransport = {
      invoke: (cmd, args) => {
        calls.push(cmd);
        const reply = core!.invoke(cmd, args);
        const done = () => answered.push({ cmd, args });
        reply.then(done, done);
        return reply;
      },
      listen: (event, handler) => core!.listen(event, handler),
    };
    const warn = vi.spyOn(console, "warn");
    let startTasks: (() => void) | undefined;
    const stop = startStartupWork(() => {}, (start) => {
      startTasks = start;
      return () => {};
    });
    await expect.poll(() => calls).toContain("take_opened_files");
    await new Promise((r) => setTimeout(r, 100));
    // The tasks wait for the schedule: only the hand-over has reached the core.
    expect(calls).toEqual(["take_opened_files"]);
    startTasks!();
    // The sample step has its answer that the samples are in, all it does then.
    const readsInstalled = (c: { cmd: string; args: unknown }) =>
      c.cmd === "sql|select" && JSON.stringify((c.args as { values?: unknown[] }).values) === '["samples_installed"]';
    await expect.poll(() => answered.some(readsInstalled)).toBe(true);
    stop();
    expect(calls).not.toContain("archive_sample_audio");
    expect(await core.invoke("sql|select", { db, query: "SELECT count(*) AS n FROM test", values: [] })).toEqual([{ n: 0 }]);
    expect(warn.mock.calls.filter((c) => c[0] === "samples")).toEqual([]);
    warn.mockRestore();
  });
});
