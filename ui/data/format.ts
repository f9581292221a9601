// Time and label helpers of the library lists and the players.
import type { DraftInfo } from "./sets";

/** A database time text ("YYYY-MM-DD HH:MM:SS", UTC) as a moment; null when it does not read as one. */
export function parseDbTime(text: string): Date | null {
  const moment = new Date(text.replace(" ", "T") + "Z");
  return Number.isNaN(moment.getTime()) ? null : moment;
}

/** A Korean relative time for a database time text; the text itself when it is not a time. */
export function formatRelativeTime(text: string, now: Date = new Date()): string {
  const moment = parseDbTime(text);
  if (!moment) return text;
  const minutes = Math.floor((now.getTime() - moment.getTime()) / 60_000);
  if (minutes < 1) return "방금";
  if (minutes < 60) return `${minutes}분 전`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}시간 전`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}일 전`;
  return `${moment.getMonth() + 1}월 ${moment.getDate()}일`;
}

/** Local hours and minutes, both two digits: "09:05". */
export function formatClock(date: Date): string {
  return `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
}

/** Whole days from today's local date to a "YYYY-MM-DD" date (negative when past); null for another form. */
export function daysUntil(dateText: string, today: Date = new Date()): number | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dateText);
  if (!match) return null;
  const target = Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  const start = Date.UTC(today.getFullYear(), today.getMonth(), today.getDate());
  return Math.round((target - start) / 86_400_000);
}

/** A Writing or Speaking set without questions: its draft holds task texts, not answers. */
export function isTaskSet(kind: string, questionCount: number): boolean {
  return (kind === "writing" || kind === "speaking") && questionCount === 0;
}

export function draftLabel(kind: string, questionCount: number, draft: DraftInfo): string {
  return isTaskSet(kind, questionCount) ? `쓰던 중 · 과제 ${draft.answered}개` : `풀던 중 · ${draft.answered}문항`;
}

export function resumeLabel(kind: string, questionCount: number): string {
  return isTaskSet(kind, questionCount) ? "이어 쓰기" : "이어 풀기";
}
