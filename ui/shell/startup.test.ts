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

/** The core as the page's transport, with listener registrations held until `release`. */
function heldListening(target: Headless) {
  let release!: () => void;
  const released = new Promise<void>((r) => (release = r));
  const transport: Transport = {
    invoke: (cmd, args) => target.invoke(cmd, args),
    listen: async (event, handler) => {
      await released;
      return target.listen(event, handler);
    },
  };
  return { transport, release };
}

/** The hand-over alone: these tests leave the start-up tasks unstarted. */
const noTasks = () => () => {};

const secondLaunch = (target: Headless, ...paths: string[]) =>
  target.invoke("headless|second_launch", { args: ["quarrow-app", ...paths], cwd: "/" });

describe("startStartupWork", () => {
  it("hands over the command line's set files, then each later launch's", async () => {
    core = new Headless({ args: ["/s/a.vrno", "/s/b.dedudozi"] });
    const { transport, release } = heldListening(core);
    globalThis.__quarrowTransport = transport;
    const lists: string[][] = [];
    const stop = startStartupWork((paths) => lists.push(paths), noTasks);
    release();
    await expect.poll(() => lists).toEqual([["/s/a.vrno", "/s/b.dedudozi"]]);

    await new Promise((r) => setTimeout(r, 10));
    await secondLaunch(core, "/s/c.vrno");
    await expect.poll(() => lists.length).toBe(2);
    expect(lists[1]).toEqual(["/s/c.vrno"]);

    stop();
    await secondLaunch(core, "/s/d.vrno");
    await new Promise((r) => setTimeout(r, 50));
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
    const { transport, release } = heldListening(core);
    globalThis.__quarrowTransport = transport;
    const lists: string[][] = [];
    const stop = startStartupWork((paths) => lists.push(paths), noTasks);
    stop();
    release();
    await new Promise((r) => setTimeout(r, 20));
    await secondLaunch(core, "/s/e.vrno");
    await new Promise((r) => setTimeout(r, 50));
    // take_opened_files still answers (an empty list); the event is not delivered.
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
    const failing: Transport = {
      invoke: async () => {
        throw new Error("the native core is not reachable");
      },
      listen: async () => {
        throw new Error("no events");
      },
    };
    globalThis.__quarrowTransport = failing;
    const lists: string[][] = [];
    const stop = startStartupWork((paths) => lists.push(paths), noTasks);
    await new Promise((r) => setTimeout(r, 20));
    stop();
    expect(lists).toEqual([]);
  });

  it("starts the tasks when scheduled, and leaves the samples alone once they are installed", async () => {
    core = new Headless();
    const db = (await core.invoke("sql|load", { db: "sqlite:vrno.db" })) as string;
    await core.invoke("sql|execute", { db, query: "INSERT INTO app_setting (key, value) VALUES ('samples_installed', '2')", values: [] });
    const calls: string[] = [];
    globalThis.__quarrowTransport = {
      invoke: (cmd, args) => {
        calls.push(cmd);
        return core!.invoke(cmd, args);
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
    await expect.poll(() => calls.filter((c) => c === "sql|select").length).toBeGreaterThan(0);
    await new Promise((r) => setTimeout(r, 500));
    stop();
    expect(calls).not.toContain("archive_sample_audio");
    expect(await core.invoke("sql|select", { db, query: "SELECT count(*) AS n FROM test", values: [] })).toEqual([{ n: 0 }]);
    expect(warn.mock.calls.filter((c) => c[0] === "samples")).toEqual([]);
    warn.mockRestore();
  });
});
