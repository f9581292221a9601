import { describe, expect, it } from "vitest";
import { PressGuard } from "./pressGuard";

const tick = (ms = 5) => new Promise((resolve) => setTimeout(resolve, ms));

describe("PressGuard", () => {
  it("runs one press per key while it runs, lets other keys through, and takes presses again once it ended", async () => {
    const guard = new PressGuard();
    const ran: string[] = [];
    const press = (name: string, key?: unknown) =>
      guard.run(async () => {
        ran.push(name);
        await tick();
        return name;
      }, key);
    const results = await Promise.all([press("first"), press("same moment"), press("other key", 7), press("same other key", 7)]);
    expect(results).toEqual(["first", undefined, "other key", undefined]);
    expect(guard.isHeld()).toBe(false);
    expect(await press("after")).toBe("after");
    expect(ran).toEqual(["first", "other key", "after"]);
  });

  it("lets go of the key when the work fails, and passes the failure on", async () => {
    const guard = new PressGuard();
    const failing = guard.run(async () => {
      await tick();
      throw new Error("refused");
    }, "save");
    expect(guard.isHeld("save")).toBe(true);
    await expect(failing).rejects.toThrow("refused");
    expect(guard.isHeld("save")).toBe(false);
    expect(await guard.run(async () => 1, "save")).toBe(1);
  });
});
