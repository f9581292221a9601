// How the backup screen writes sizes, times and failures.
import { errorText } from "../common/errorText";

const mebibyte = 1_048_576;

/** Above 1 MiB "1.5MB"; otherwise whole KiB, at least 1: "717KB", "1024KB". */
export function formatBackupSize(bytes: number): string {
  if (bytes > mebibyte) return `${(bytes / mebibyte).toFixed(1)}MB`;
  return `${Math.max(1, Math.round(bytes / 1024))}KB`;
}

/** Seconds since 1970 as the Korean locale's local date and time with seconds. */
export function formatBackupTime(seconds: number): string {
  return new Date(seconds * 1000).toLocaleString("ko-KR");
}

export const backupErrorText = errorText;

/** The last part of a path: the text after the last slash. */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** `name` inside `folder`; a trailing slash of the folder is not doubled. */
export function joinPath(folder: string, name: string): string {
  return `${folder.replace(/\/+$/, "")}/${name}`;
}
