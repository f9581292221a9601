import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { InvokeArgs, Transport } from "./bridge";
import { Headless } from "../test-support/headless";

// Routes invoke through a core and counts the loads it sees.
function install(core: Headless): { loads: number } {
  const seen = { loads: 0 };
  const transport: Transport = {
    invoke(cmd: string, args?: InvokeArgs) {
      if (cmd === "sql|load") seen.loads++;
      return core.invoke(cmd, args);
    },
    listen: (event, handler) => core.listen(event, handler),
  };
  globalThis.__quarrowTransport = transport;
  return seen;
}

async function freshDbModule(): Promise<typeof import("./db")> {
  vi.resetModules();
  return import("./db");
}

describe("study database handle through quarrow-headless", () => {
  let core: Headless;
  let seen: { loads: number };
  let db: typeof import("./db");
  beforeAll(async () => {
    core = new Headless();
    seen = install(core);
    db = await freshDbModule();
  });
  afterAll(() => core.dispose());

  it("starts one load for calls made before it finishes", async () => {
    const first = db.getDatabase();
    const second = db.getDatabase();
    expect(second).toBe(first);
    const handle = await first;
    expect(handle.path).toBe("sqlite:vrno.db");
    expect(await db.getDatabase()).toBe(handle);
    expect(seen.loads).toBe(1);
  });

  it("runs SQL with numbered parameters and answers execute as an object", async () => {
    const handle = await db.getDatabase();
    expect(await handle.execute("INSERT INTO exam (title, band) VALUES ($1, $2)", ["Mock 1", 4.5])).toEqual({
      rowsAffected: 1,
      lastInsertId: 1,
    });
    expect(await handle.execute("UPDATE exam SET title = $1 || title WHERE id = $2", ["* ", 1])).toEqual({
      rowsAffected: 1,
      lastInsertId: null,
    });
    expect(await handle.select("SELECT id, title, band FROM exam")).toEqual([{ id: 1, title: "* Mock 1", band: 4.5 }]);
    expect(await handle.select("SELECT $1 AS bytes, $2 AS truth", [new Uint8Array([0, 7, 255]), true])).toEqual([
      { bytes: [0, 7, 255], truth: 1 },
    ]);
  });

  it("passes SQLite's error texts on unchanged", async () => {
    const handle = await db.getDatabase();
    await expect(handle.select("SELEC 1")).rejects.toBe('near "SELEC": syntax error');
    await expect(handle.execute("INSERT INTO test (title, kind) VALUES ($1, $2)", ["x", "math"])).rejects.toMatch(
      /^CHECK constraint failed/,
    );
  });

  it("runs a batch as one write whose later statements use ids of earlier ones", async () => {
    const handle = await db.getDatabase();
    const exams = () => handle.select("SELECT title FROM exam WHERE title LIKE 'Batch%' ORDER BY id");
    const results = await handle.executeBatch([
      { query: "INSERT INTO exam (title) VALUES ($1)", values: ["Batch exam"] },
      { query: "INSERT INTO test (title, kind) VALUES ($1, 'reading')", values: ["Batch set"] },
      { query: "INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, $2, 0, 'reading')", values: [db.insertIdOf(0), db.insertIdOf(1)] },
      { query: "UPDATE exam SET band = 4 WHERE title = $1", values: ["Batch exam"] },
    ]);
    expect(results.map((r) => r.rowsAffected)).toEqual([1, 1, 1, 1]);
    expect(results[3].lastInsertId).toBeNull();
    const [{ exam_id, test_id }] = await handle.select<{ exam_id: number; test_id: number }>(
      "SELECT exam_id, test_id FROM exam_test WHERE exam_id = $1",
      [results[0].lastInsertId],
    );
    expect([exam_id, test_id]).toEqual([results[0].lastInsertId, results[1].lastInsertId]);

    // A failing statement takes the statements before it back with it.
    await expect(
      handle.executeBatch([
        { query: "INSERT INTO exam (title) VALUES ($1)", values: ["Batch torn"] },
        { query: "INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, 999999, 0, 'reading')", values: [db.insertIdOf(0)] },
      ]),
    ).rejects.toBe("FOREIGN KEY constraint failed");
    // A reference to no earlier statement is refused before anything runs.
    await expect(
      handle.executeBatch([{ query: "INSERT INTO exam (title) VALUES ($1)", values: [db.insertIdOf(0)] }]),
    ).rejects.toMatch(/^invalid args `statements` for command `execute_batch`: statement 0 of the batch, value \$1: a reference is/);
    expect(await exams()).toEqual([{ title: "Batch exam" }]);
  });

  it("stores, replaces and deletes settings", async () => {
    expect(await db.getSetting("exam_date")).toBeNull();
    await db.setSetting("exam_date", null);
    await db.setSetting("exam_date", "2026-05-01");
    await db.setSetting("exam_date", "2026-06-01");
    expect(await db.getSetting("exam_date")).toBe("2026-06-01");
    const handle = await db.getDatabase();
    expect(await handle.select("SELECT COUNT(*) AS n FROM app_setting WHERE key = $1", ["exam_date"])).toEqual([{ n: 1 }]);
    await db.setSetting("target_band", "");
    expect(await db.getSetting("target_band")).toBe("");
    await db.setSetting("exam_date", null);
    expect(await db.getSetting("exam_date")).toBeNull();
  });

  it("finds source ids by adapter", async () => {
    expect(await db.sourceIdForAdapter("sample")).toBe(1);
    expect(await db.sourceIdForAdapter("shared")).toBe(4);
    expect(await db.sourceIdForAdapter("nobody")).toBeNull();
  });
});

describe("a failed load", () => {
  it("is kept and not retried", async () => {
    // A file where the data folder should be: the database cannot be created.
    const home = mkdtempSync(join(tmpdir(), "quarrow-page-"));
    mkdirSync(join(home, "data"), { recursive: true });
    writeFileSync(join(home, "data", "com.quarrow.app"), "in the way");
    const core = new Headless({ home });
    try {
      const seen = install(core);
      const db = await freshDbModule();
      const first = db.getDatabase();
      await expect(first).rejects.toMatch(/^(같은 이름의 파일이 이미 있습니다|경로 중간에 폴더가 아닌 파일이 있습니다)\.$/);
      expect(db.getDatabase()).toBe(first);
      await expect(db.getSetting("exam_date")).rejects.toMatch(/^(같은 이름의 파일이 이미 있습니다|경로 중간에 폴더가 아닌 파일이 있습니다)\.$/);
      expect(seen.loads).toBe(1);
    } finally {
      await core.dispose();
    }
  });
});
