// The data folder as the core resolves it, through the real core.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Headless } from "../test-support/headless";
import { getDataFolder } from "./appFolders";

let core: Headless;
const saved = globalThis.__quarrowTransport;

beforeEach(() => {
  core = new Headless();
  globalThis.__quarrowTransport = { invoke: (cmd, args) => core.invoke(cmd, args), listen: (event, handler) => core.listen(event, handler) };
});

afterEach(async () => {
  globalThis.__quarrowTransport = saved;
  await core.dispose();
});

describe("getDataFolder", () => {
  it("names the folder under XDG_DATA_HOME", async () => {
    expect(await getDataFolder()).toBe(core.dataDir);
  });
});

describe("path|resolve_directory", () => {
  it.each([
    [{ directory: "appData" }, null],
    [{ directory: "home" }, 'unknown directory "home"'],
    [{ directory: 3 }, "missing required key directory"],
    [{}, "missing required key directory"],
  ])("answers %j", async (args, error) => {
    const reply = core.invoke("path|resolve_directory", args);
    if (error === null) await expect(reply).resolves.toBe(core.dataDir);
    else await expect(reply).rejects.toThrow(error);
  });
});
