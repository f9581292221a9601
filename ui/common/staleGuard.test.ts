import { describe, expect, it } from "vitest";
import { StaleGuard } from "./staleGuard";

describe("StaleGuard", () => {
  it("keeps only the newest call current, and none after invalidate", () => {
    const guard = new StaleGuard();
    const first = guard.begin();
    expect(first()).toBe(true);
    const second = guard.begin();
    expect([first(), second()]).toEqual([false, true]);
    guard.invalidate();
    expect(second()).toBe(false);
    expect(guard.begin()()).toBe(true);
  });

  it("lets an answer that arrives late find out it is stale", async () => {
    const guard = new StaleGuard();
    const shown: string[] = [];
    const load = async (value: string, ms: number) => {
      const isCurrent = guard.begin();
      await new Promise((resolve) => setTimeout(resolve, ms));
      if (isCurrent()) shown.push(value);
    };
    await Promise.all([load("slow, older", 30), load("fast, newer", 5)]);
    expect(shown).toEqual(["fast, newer"]);
  });
});
