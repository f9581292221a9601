import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { invoke, listen } from "./bridge";
import { installHeadless, type Headless } from "../test-support/headless";

describe("bridge through quarrow-headless", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless({ args: ["/sets/a.VRNO", "notes.txt", "/sets/b.dedudozi"] });
  });
  afterAll(() => core.dispose());

  it("hands over the command line's set files once", async () => {
    expect(await invoke("take_opened_files")).toEqual(["/sets/a.VRNO", "/sets/b.dedudozi"]);
    expect(await invoke("take_opened_files")).toEqual([]);
  });

  it("rejects with the plain error text", async () => {
    await expect(invoke("take_opened_fileS")).rejects.toBe("Command take_opened_fileS not found");
    await expect(invoke("dialog|message", { message: "x" })).rejects.toBe("Command dialog|message not allowed by ACL");
  });

  it("delivers open-set-files from a later launch, resolved against its folder", async () => {
    const got: unknown[] = [];
    const stop = await listen("open-set-files", (p) => got.push(p));
    await invoke("headless|second_launch", { args: ["quarrow-app", "b.vrno", "x.txt"], cwd: "/home/learner/sets" });
    await invoke("headless|second_launch", { args: ["quarrow-app"], cwd: "/" });
    stop();
    expect(got).toEqual([["/home/learner/sets/b.vrno"]]);
  });
});
