// Snapshots of the study database in the backup folder, and the daily
// automatic backup that keeps seven of them plus a copy of the recordings.
import { getDatabase } from "../data/db";
import { invoke } from "../data/bridge";
import { getBackupDir } from "./backupDir";
import type { BackupEntry } from "./types";

export function padTwo(value: number): string {
  return String(value).padStart(2, "0");
}

/** The local date as YYYY-MM-DD. */
export function backupDate(date: Date = new Date()): string {
  return `${date.getFullYear()}-${padTwo(date.getMonth() + 1)}-${padTwo(date.getDate())}`;
}

/** The local date and time as YYYY-MM-DD_HHMMSS. */
export function backupStamp(date: Date = new Date()): string {
  return `${backupDate(date)}_${padTwo(date.getHours())}${padTwo(date.getMinutes())}${padTwo(date.getSeconds())}`;
}

/**
 * Writes a snapshot of the open database into the backup folder and returns
 * its path. "VACUUM INTO" runs on the page's own connection, so the copy is
 * one consistent state, write-ahead log included. It writes to a temporary
 * name that the core gives the snapshot's own name only once it is whole, so
 * a stop midway never leaves a torn file under that name (nor removes an
 * older snapshot of it). A copy that fails (a full disk) is removed at once.
 */
export async function writeSnapshot(name: string): Promise<string> {
  const temporary = await invoke<string>("backup_snapshot_path", { name, dir: await getBackupDir() });
  const db = await getDatabase();
  try {
    await db.execute("VACUUM INTO $1", [temporary]);
  } catch (error) {
    await invoke("backup_snapshot_discard", { path: temporary }).catch(() => undefined);
    throw error;
  }
  return invoke<string>("backup_snapshot_commit", { path: temporary });
}

/** The automatic backups, newest first. */
export async function listAutoBackups(): Promise<BackupEntry[]> {
  return invoke<BackupEntry[]>("backup_list_auto", { dir: await getBackupDir() });
}

/**
 * Copies new recordings, then writes today's snapshot unless it exists (or
 * always, when forced) and prunes to seven. True when a snapshot was written.
 * Recordings that could not be copied do not hold up the snapshot: their
 * failure is the run's once the snapshot is written, and they are tried
 * again at the next run.
 */
export async function runAutoBackup(force = false): Promise<boolean> {
  const dir = await getBackupDir();
  const recordings = await invoke<number>("backup_sync_recordings", { dir }).then(
    () => ({ failed: false as const }),
    (error: unknown) => ({ failed: true as const, error }),
  );
  const written = await writeTodaysSnapshot(dir, force);
  if (recordings.failed) throw recordings.error;
  return written;
}

async function writeTodaysSnapshot(dir: string | null, force: boolean): Promise<boolean> {
  const name = `auto-${backupDate()}.db`;
  const entries = await listAutoBackups();
  if (!force && entries.some((entry) => entry.name === name)) return false;
  await writeSnapshot(name);
  await invoke<number>("backup_prune_auto", { dir });
  return true;
}

/**
 * The start-up run: not awaited by anyone, a failure is only a console warning.
 * It first removes what snapshots and archive saves cut short by the last stop left.
 */
export function startAutoBackup(): void {
  getBackupDir()
    .then((dir) => invoke<number>("backup_clear_unfinished", { dir }))
    .then(() => runAutoBackup())
    .catch((error: unknown) => console.warn("auto backup failed", error));
}
