// The backup folder the learner chose and the folder the core actually uses for it.
import { setSetting } from "../data/db";
import { invoke } from "../data/bridge";
import { runAutoBackup } from "./autoBackup";
import { backupDirKey, getBackupDir } from "./backupDir";
import type { BackupLocation } from "./types";

export { getBackupDir };

export async function getBackupLocation(): Promise<BackupLocation> {
  return invoke<BackupLocation>("backup_location", { dir: await getBackupDir() });
}

/** The OneDrive folder, or null when there is none. */
export function getOneDriveDir(): Promise<string | null> {
  return invoke<string | null>("backup_onedrive_dir");
}

/**
 * Chooses the backup folder (null: the default). A folder that cannot be
 * written is refused before anything is stored; afterwards today's backup is
 * written into the new place at once.
 */
export async function setBackupDir(folder: string | null): Promise<void> {
  const chosen = folder ? folder : null;
  if (chosen) await invoke("backup_check_dir", { path: chosen });
  await setSetting(backupDirKey, chosen);
  await runAutoBackup(true);
}
