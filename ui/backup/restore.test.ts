// Restore as the page runs it, against the real core: the staged copy's
// checks and summary, cancelling, and the commit that restarts the program.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { getDatabase } from "../data/db";
import { queueSave } from "../data/saveQueue";
import { invoke } from "../data/bridge";
import { installHeadless, type Headless } from "../test-support/headless";
import { writeSnapshot } from "./autoBackup";
import {
  cancelRestore,
  checksumsMatch,
  commitRestore,
  foreignBackupText,
  newerBackupText,
  notThisAppText,
  prepareCancelledText,
  prepareRestore,
} from "./restore";
import { RestorePreparation, type PreparePhase } from "./restorePreparation";

/** The core's refusal of a copy whose schema is not the one this program makes for its versions. */
const ownSchemaText = "백업의 학습 데이터 구조가 이 앱이 만드는 구조와 달라 복원할 수 없습니다.";

/** Runs SQL on a database file outside the core (Python's sqlite3 module). */
function sqlOnFile(path: string, sql: string): void {
  execFileSync("python3", ["-c", "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.executescript(sys.argv[2]); c.commit()", path, sql]);
}

describe("checksumsMatch", () => {
  const shipped = [
    { version: 1, checksum: "AA" },
    { version: 2, checksum: "bb" },
  ];
  it.each([
    { rows: [{ version: 1, checksum: "aa" }], match: true },
    { rows: [{ version: 1, checksum: "aa" }, { version: 2, checksum: "BB" }], match: true },
    { rows: [], match: false },
    { rows: [{ version: 2, checksum: "cc" }], match: false },
    { rows: [{ version: 3, checksum: "aa" }], match: false },
  ])("$rows → $match", ({ rows, match }) => {
    expect(checksumsMatch(rows, shipped)).toBe(match);
  });
});

describe("restore through quarrow-headless", () => {
  let core: Headless;
  let model: string;
  let backupDir: string;
  const staging = () => join(core.dataDir, "restore-staging");
  const marker = () => join(core.dataDir, "restore-pending");

  /** A copy of the model snapshot changed by `sql`. */
  function variant(name: string, sql: string): string {
    const path = join(core.home, name);
    copyFileSync(model, path);
    if (sql) sqlOnFile(path, sql);
    return path;
  }

  beforeAll(async () => {
    core = installHeadless();
    backupDir = join(core.home, "home", "Documents", "lintaVARNO 백업");
    const db = await getDatabase();
    await db.execute("INSERT INTO test (title, kind) VALUES ('A', 'reading'), ('B', 'writing')");
    await db.execute("INSERT INTO attempt (test_id) VALUES (1), (1), (2)");
    await db.execute("INSERT INTO passage (test_id, ord, body_html) VALUES (2, 0, '<p>x</p>')");
    await db.execute("INSERT INTO practice_entry (passage_id, body) VALUES (1, 'essay')");
    model = await writeSnapshot("manual-2020-01-01_000000.db");
  });
  afterAll(() => core.dispose());

  it("summarises a staged copy and closes it again", async () => {
    expect(await prepareRestore(model)).toEqual({ tests: 2, attempts: 3, entries: 1 });
    expect(existsSync(join(staging(), "vrno.db"))).toBe(true);
    const staged = `sqlite:${join(staging(), "vrno.db")}`;
    await expect(invoke("sql|select", { db: staged, query: "SELECT 1", values: [] })).rejects.toMatch(/not loaded/);
    expect(await cancelRestore()).toBeNull();
    expect(existsSync(staging())).toBe(false);
  });

  it("accepts a backup of an older version with fewer migrations", async () => {
    const older = variant("older.db", "DROP TABLE gen_progress; DELETE FROM applied_migration WHERE version = 4;");
    expect(await prepareRestore(older)).toEqual({ tests: 2, attempts: 3, entries: 1 });
    await cancelRestore();
  });

  it.each([
    { what: "another program's database", sql: "", foreign: true, text: foreignBackupText },
    { what: "a newer version", sql: "INSERT INTO applied_migration VALUES (5, 'x', CURRENT_TIMESTAMP, 1, zeroblob(48), 1);", text: newerBackupText },
    { what: "an empty bookkeeping table", sql: "DELETE FROM applied_migration;", text: foreignBackupText },
    { what: "another checksum", sql: "UPDATE applied_migration SET checksum = zeroblob(48) WHERE version = 2;", text: foreignBackupText },
    { what: "a missing study table", sql: "DROP TABLE attempt;", text: ownSchemaText },
    { what: "a migration that did not succeed", sql: "UPDATE applied_migration SET success = 0 WHERE version = 3;", text: notThisAppText },
    { what: "a copy whose schema is ahead of its bookkeeping", sql: "DELETE FROM applied_migration WHERE version = 4;", text: ownSchemaText },
  ])("refuses $what and clears the staging", async ({ what, sql, foreign, text }) => {
    const source = foreign
      ? (() => {
          const path = join(core.home, "foreign.db");
          sqlOnFile(path, "CREATE TABLE photo (id INTEGER PRIMARY KEY, path TEXT); INSERT INTO photo VALUES (1, 'x');");
          return path;
        })()
      : variant(`${what}.db`, sql);
    const failure = await prepareRestore(source).catch((e: unknown) => e);
    expect(failure).toBe(text);
    expect(existsSync(staging())).toBe(false);
  });

  it("passes on the core's own refusals unchanged", async () => {
    const notes = join(core.home, "notes.txt");
    execFileSync("python3", ["-c", "open(__import__('sys').argv[1], 'w').write('plain text, not a backup')", notes]);
    await expect(prepareRestore(notes)).rejects.toBe("lintaVARNO 백업 파일(.zip 또는 .db)이 아닙니다.");
  });

  it("a refused archive leaves nothing that a commit could swap in", async () => {
    // Another program's database as "vrno.db", then an entry whose recorded CRC is wrong.
    const foreign = join(core.home, "foreign-inside.db");
    sqlOnFile(foreign, "CREATE TABLE photo (id INTEGER PRIMARY KEY, path TEXT); INSERT INTO photo VALUES (1, 'x');");
    const zip = join(core.home, "foreign.zip");
    execFileSync("python3", [
      "-c",
      `import sys, zipfile
out, db = sys.argv[1], sys.argv[2]
name = "raw/aud-" + "a" * 32 + ".mp3"
with zipfile.ZipFile(out, "w") as z:
    z.write(db, "vrno.db")
    z.writestr(name, b"ID3 audio bytes")
with zipfile.ZipFile(out) as z:
    offset = z.getinfo(name).header_offset
data = bytearray(open(out, "rb").read())
data[offset + 14] ^= 1
data[data.rfind(b"PK\x01\x02") + 16] ^= 1
open(out, "wb").write(data)`,
      zip,
      foreign,
    ]);
    const calls = vi.spyOn(core, "invoke");
    try {
      await expect(prepareRestore(zip)).rejects.toBe("백업 파일이 손상되었습니다: 내용이 기록된 검사값과 맞지 않습니다.");
      // The core's refusal removed what it staged: no cancel follows, which could clear another step's copy.
      expect(calls.mock.calls.map(([cmd]) => cmd)).toEqual(["restore_prepare"]);
    } finally {
      calls.mockRestore();
    }
    expect(existsSync(staging())).toBe(false);
    await expect(invoke("restore_commit")).rejects.toBe("준비된 복원 데이터가 없습니다.");
    expect(existsSync(marker())).toBe(false);
    expect(core.events).toEqual([]);
  });

  it("a cancel that reaches the core after its prepare ended still leaves nothing to restore, and is sent once", async () => {
    const phases: PreparePhase[] = [];
    const preparation = new RestorePreparation((phase) => phases.push(phase));
    const calls = vi.spyOn(core, "invoke");
    try {
      const prepared = preparation.track(async () => {
        const summary = await prepareRestore(model);
        preparation.cancel();
        preparation.cancel();
        return summary;
      });
      await expect(prepared).rejects.toBe(prepareCancelledText);
      // No prepare runs now: nothing is sent.
      preparation.cancel();
      expect(calls.mock.calls.filter(([cmd]) => cmd === "restore_cancel")).toHaveLength(1);
    } finally {
      calls.mockRestore();
    }
    expect(phases).toEqual(["preparing", "cancelling", "idle"]);
    expect(existsSync(staging())).toBe(false);
    await expect(invoke("restore_commit")).rejects.toBe("준비된 복원 데이터가 없습니다.");
  });

  it("commits after the queued draft saves, keeping the current data first", async () => {
    await prepareRestore(model);
    const db = await getDatabase();
    // A draft save still on its way when the learner confirms.
    void queueSave(async () => {
      await new Promise((resolve) => setTimeout(resolve, 300));
      await db.execute("INSERT INTO app_setting (key, value) VALUES ('late_draft', 'saved')");
    });
    const outcome = await commitRestore().then(
      () => "answered",
      (e: unknown) => String(e),
    );
    expect(outcome).toBe("quarrow-headless exited");
    expect(core.events).toEqual([{ event: "restart", payload: undefined }]);
    // The marker names the staged copy that the page checked.
    expect(readFileSync(marker(), "utf8")).toMatch(/^[0-9a-f]{32}$/);
    expect(readFileSync(marker(), "utf8")).toBe(readFileSync(join(staging(), "prepared"), "utf8"));
    const kept = readdirSync(backupDir).filter((n) => n.startsWith("before-restore-"));
    expect(kept).toHaveLength(1);
    const check = execFileSync("python3", [
      "-c",
      "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(\"SELECT value FROM app_setting WHERE key='late_draft'\").fetchone())",
      join(backupDir, kept[0]),
    ]).toString();
    expect(check.trim()).toBe("('saved',)");
  });
});
