// One-file backup archives the learner saves wherever they like.
import { invoke } from "../data/bridge";
import { backupDate, backupStamp, writeSnapshot } from "./autoBackup";
import { getBackupDir } from "./backupDir";
import type { BackupEntry } from "./types";

export function defaultBackupZipName(): string {
  return `lintaVARNO-백업-${backupDate()}.zip`;
}

/** Snapshots the database now and packs it with the audio archive into `dest`. */
export async function writeBackupZip(dest: string): Promise<BackupEntry> {
  const snapshot = await writeSnapshot(`manual-${backupStamp()}.db`);
  return invoke<BackupEntry>("backup_write_zip", { snapshot, dest, dir: await getBackupDir() });
}
