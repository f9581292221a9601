// Texts of the home page and the records page's statistics: durations, how long
// ago, the greeting and short dates. Database times are UTC texts read with
// `parseDbTime` and shown in local time.
import { parseDbTime } from "./format";

const dayMs = 86_400_000;

/**
 * Seconds as "1시간 5분" or "2분". The total is brought to whole minutes before
 * it is split, so 3,599 s reads "1시간 0분", never "60분".
 */
export function formatDuration(seconds: number): string {
  const totalMinutes = Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds / 60) : 0;
  const hours = Math.floor(totalMinutes / 60);
  const minutes = totalMinutes % 60;
  return hours !== 0 ? `${hours}시간 ${minutes}분` : `${minutes}분`;
}

/** The records page's study time: the same rule as `formatDuration`. */
export const formatStudyTime = formatDuration;

/** "오늘", "어제" or "<n>일 전" by whole 24-hour periods; empty when the time does not read. */
export function daysAgoLabel(dbTime: string, now: Date = new Date()): string {
  const moment = parseDbTime(dbTime);
  if (!moment) return "";
  const days = Math.floor((now.getTime() - moment.getTime()) / dayMs);
  if (days <= 0) return "오늘";
  if (days === 1) return "어제";
  return `${days}일 전`;
}

export function greeting(localHour: number): string {
  if (localHour < 5) return "늦은 시간까지 수고 많으십니다";
  if (localHour < 12) return "좋은 아침입니다";
  if (localHour < 18) return "좋은 오후입니다";
  return "좋은 저녁입니다";
}

/** Local month/day without leading zeros ("12/3"); the MM-DD characters of a time that does not read. */
export function shortDate(dbTime: string): string {
  const moment = parseDbTime(dbTime);
  if (!moment) return dbTime.slice(5, 10);
  return `${moment.getMonth() + 1}/${moment.getDate()}`;
}

const koreanWeekdays = ["일", "월", "화", "수", "목", "금", "토"];

/**
 * Today in Korean with month, day and weekday: "12월 3일 수요일", as the
 * Korean locale writes it. Composed here because the first use of a locale's
 * date formats loads its data, which would hold up the home page's first frame.
 */
export function longKoreanDate(today: Date = new Date()): string {
  return `${today.getMonth() + 1}월 ${today.getDate()}일 ${koreanWeekdays[today.getDay()]}요일`;
}

/** A band with one decimal ("4.8"); "—" when there is none. */
export function bandText(band: number | null | undefined): string {
  return band === null || band === undefined || !Number.isFinite(band) ? "—" : band.toFixed(1);
}

/** correct ÷ answered in whole percent; 0 when nothing was answered. */
export function ratePercent(correct: number, answered: number): number {
  return answered > 0 ? Math.round((correct / answered) * 100) : 0;
}

/** A count with thousands grouping ("12,345"). */
export function groupedCount(n: number): string {
  return n.toLocaleString("en-US");
}
