// Records the backup commands return.

/** Where backups go now (`backup_location`). */
export interface BackupLocation {
  path: string;
  /** No fallback happened and `path` differs from the default folder. */
  custom: boolean;
  /** A folder was chosen but cannot be written, so `path` is the default folder. */
  fallback: boolean;
  defaultPath: string;
}

/** One backup file. */
export interface BackupEntry {
  name: string;
  path: string;
  bytes: number;
  /** Last write, in whole seconds since 1970-01-01 00:00:00 UTC. */
  modified: number;
}

/** What a staged restore holds, shown before the learner confirms. */
export interface RestoreSummary {
  tests: number;
  attempts: number;
  entries: number;
}
