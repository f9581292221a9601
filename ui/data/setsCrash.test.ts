import { rmSync } from "node:fs";
import { afterAll, describe, expect, it, vi } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { validSet } from "./testFixtures";

const bigSet = () =>
  validSet({
    title: "Cut short",
    passages: Array.from({ length: 20 }, (_, p) => ({
      body: `Passage ${p}`,
      groups: [
        {
          questions: Array.from({ length: 10 }, (_, q) => ({
            number: p * 10 + q + 1,
            options: ["A", "B", "C", "D"].map((key) => ({ key, text: key })),
            answer: "A",
          })),
        },
      ],
    })),
  });

describe("a save cut short by the core dying", () => {
  const cores: Headless[] = [];
  afterAll(async () => {
    for (const core of cores) await core.close().catch(() => undefined);
    rmSync(cores[0].home, { recursive: true, force: true });
  });

  it("leaves a set that is never listed or reused, and the next save replaces it", async () => {
    const first = installHeadless();
    cores.push(first);
    const sets = await import("./sets");
    const { getDatabase } = await import("./db");
    const db = await getDatabase();
    // The save never settles: its clean-up goes to a core that is gone.
    void sets.saveSet(bigSet(), "shared").catch(() => undefined);
    // Kill the core once some passages of the new set are written.
    while ((await db.select<{ n: number }>("SELECT COUNT(*) AS n FROM passage"))[0].n < 3) {
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
    const exited = new Promise((resolve) => first.child.once("exit", resolve));
    first.child.stdin.on("error", () => undefined); // the save's clean-up writes to the dead core
    first.child.kill("SIGKILL");
    await exited;

    vi.resetModules();
    const second = installHeadless({ home: first.home });
    cores.push(second);
    const after = await import("./sets");
    const reopened = await (await import("./db")).getDatabase();
    const left = await reopened.select<{ id: number; content_hash: string | null }>("SELECT id, content_hash FROM test");
    expect(left).toHaveLength(1);
    expect(left[0].content_hash).toBeNull();
    expect(await after.listSets()).toEqual([]);
    expect(await after.findSetByContent(bigSet())).toBeNull();

    const id = await after.saveSet(bigSet(), "shared");
    expect((await after.listSets()).map((s) => [s.id, s.questionCount])).toEqual([[id, 200]]);
    expect(await reopened.select("SELECT id FROM test")).toEqual([{ id }]);
  });
});
