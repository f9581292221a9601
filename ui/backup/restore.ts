// Restore: the core stages a backup, the page checks the staged database and
// shows what it holds; a confirmed restore restarts the program, and the next
// start swaps the staged copy in.
import { loadDatabase, type Database } from "../data/db";
import { waitForSaves } from "../data/saveQueue";
import { invoke } from "../data/bridge";
import { backupStamp, writeSnapshot } from "./autoBackup";
import type { RestoreSummary } from "./types";

export const foreignBackupText = "다른 앱(또는 다른 버전)의 백업이라 복원할 수 없습니다.";
export const notThisAppText = "lintaVARNO 앱의 백업이 아닙니다.";
export const newerBackupText = "더 새로운 버전의 앱에서 만든 백업입니다. 앱을 먼저 업데이트해 주십시오.";
/** How a prepare that the learner cancelled ends, in the core's words. */
export const prepareCancelledText = "복원 준비를 취소했습니다.";

/** The newest migration this program ships. */
const newestMigration = 4;
const bookkeepingTable = "applied_migration";

export interface AppliedMigration {
  version: number;
  checksum: string;
}

/** True when rows is not empty and every row has the shipped checksum of its version. */
export function checksumsMatch(rows: readonly AppliedMigration[], shipped: readonly AppliedMigration[]): boolean {
  if (rows.length === 0) return false;
  const byVersion = new Map(shipped.map((m) => [m.version, m.checksum.toLowerCase()]));
  return rows.every((row) => byVersion.get(row.version) === row.checksum.toLowerCase());
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function refusalText(message: string): string {
  if (message.includes(`no such table: ${bookkeepingTable}`)) return foreignBackupText;
  if (message.includes("no such table")) return notThisAppText;
  return message;
}

async function count(db: Database, table: string): Promise<number> {
  const rows = await db.select<{ n: number }>(`SELECT COUNT(*) AS n FROM ${table}`);
  return rows[0]?.n ?? 0;
}

async function summarize(db: Database): Promise<RestoreSummary> {
  const rows = await db.select<AppliedMigration>(
    `SELECT version, lower(hex(checksum)) AS checksum FROM ${bookkeepingTable} ORDER BY version`,
  );
  if (rows.some((row) => row.version > newestMigration)) throw newerBackupText;
  const shipped = await invoke<AppliedMigration[]>("migration_checksums");
  if (!checksumsMatch(rows, shipped)) throw foreignBackupText;
  return {
    tests: await count(db, "test"),
    attempts: await count(db, "attempt"),
    entries: await count(db, "practice_entry"),
  };
}

async function closeQuietly(url: string): Promise<void> {
  try {
    await invoke("sql|close", { db: url });
  } catch {
    // Closing a copy that never opened is of no concern.
  }
}

async function cancelQuietly(): Promise<void> {
  await invoke("restore_cancel").catch(() => undefined);
}

/**
 * Stages `source` (an archive or a database file) and returns what it holds.
 * A prepare the core refuses leaves nothing staged (and one refused because
 * another restore step is running must not clear that step's copy); whatever
 * a failed check here saw staged is removed again before the rejection, which
 * is a plain text like every rejection of `invoke`.
 */
export async function prepareRestore(source: string): Promise<RestoreSummary> {
  const path = await invoke<string>("restore_prepare", { source });
  let url = `sqlite:${path}`;
  let summary: RestoreSummary | undefined;
  let failure: unknown;
  try {
    const db = await loadDatabase(url);
    url = db.path;
    summary = await summarize(db);
  } catch (error) {
    failure = error;
  }
  await closeQuietly(url);
  if (summary) return summary;
  await cancelQuietly();
  throw refusalText(messageOf(failure));
}

export function cancelRestore(): Promise<null> {
  return invoke<null>("restore_cancel");
}

/**
 * Keeps the current data as "before-restore-{stamp}.db", then asks the core to
 * restart into the staged copy. Draft saves still on their way are waited for
 * first, so none lands after the snapshot and is lost; running AI tools end
 * before the program restarts.
 */
export async function commitRestore(): Promise<void> {
  await waitForSaves();
  await invoke("ai_end_all_jobs");
  await writeSnapshot(`before-restore-${backupStamp()}.db`);
  await invoke("restore_commit");
}
