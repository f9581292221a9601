// The backup folder the learner chose: the setting "backup_dir".
import { getSetting } from "../data/db";

export const backupDirKey = "backup_dir";

/** The chosen folder, or null for the default folder. */
export function getBackupDir(): Promise<string | null> {
  return getSetting(backupDirKey);
}
