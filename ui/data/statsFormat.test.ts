import { describe, expect, it } from "vitest";
import { daysAgoLabel, formatDuration, greeting, longKoreanDate, shortDate } from "./statsFormat";

describe("statistics texts", () => {
  it.each([
    [0, "0분"],
    [29, "0분"],
    [30, "1분"],
    [125, "2분"],
    [3599, "1시간 0분"],
    [3600, "1시간 0분"],
    [3900, "1시간 5분"],
    [7199, "2시간 0분"],
    [90_000, "25시간 0분"],
    [Number.NaN, "0분"],
    [-20, "0분"],
  ])("formatDuration(%s) is %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  const now = new Date("2026-12-16T12:00:00Z");
  it.each([
    ["2026-12-16 12:10:00", "오늘"],
    ["2026-12-15 12:00:01", "오늘"],
    ["2026-12-15 12:00:00", "어제"],
    ["2026-12-15 06:00:00", "어제"],
    ["2026-12-14 12:00:00", "2일 전"],
    ["2026-11-16 12:00:00", "30일 전"],
    ["not a time", ""],
    ["", ""],
  ])("daysAgoLabel(%s) is %s", (time, text) => {
    expect(daysAgoLabel(time, now)).toBe(text);
  });

  it.each([
    [0, "늦은 시간까지 수고 많으십니다"],
    [4, "늦은 시간까지 수고 많으십니다"],
    [5, "좋은 아침입니다"],
    [11, "좋은 아침입니다"],
    [12, "좋은 오후입니다"],
    [17, "좋은 오후입니다"],
    [18, "좋은 저녁입니다"],
    [23, "좋은 저녁입니다"],
  ])("greeting(%s) is %s", (hour, text) => {
    expect(greeting(hour)).toBe(text);
  });

  it("shows a database time as the local month and day", () => {
    // 23:30 UTC on 3 December is already the 4th east of UTC+0:30 and still the 3rd west of it.
    const expected: Record<string, string> = { "Pacific/Kiritimati": "12/4", "Pacific/Pago_Pago": "12/3", UTC: "12/3" };
    const zone = process.env.TZ ?? Intl.DateTimeFormat().resolvedOptions().timeZone;
    const local = new Intl.DateTimeFormat("en-US", { timeZone: zone, month: "numeric", day: "numeric" }).format(new Date("2026-12-03T23:30:00Z"));
    expect(shortDate("2026-12-03 23:30:00")).toBe(expected[zone] ?? local);
    expect(shortDate("2026-01-05 12:00:00")).toMatch(/^1\/[56]$/);
    expect(shortDate("2026-12-03 bad")).toBe("12-03");
  });

  it("writes every day of a leap year as the Korean locale does", () => {
    const korean = new Intl.DateTimeFormat("ko-KR", { month: "long", day: "numeric", weekday: "long" });
    for (let day = new Date(2028, 0, 1); day.getFullYear() === 2028; day = new Date(2028, day.getMonth(), day.getDate() + 1)) {
      expect(longKoreanDate(day)).toBe(korean.format(day));
    }
  });
});
