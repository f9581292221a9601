import { describe, expect, it } from "vitest";
import { countAnswered, countAnsweredJson, clampInt } from "../model/answers";
import { daysUntil, draftLabel, formatClock, formatRelativeTime, isTaskSet, resumeLabel } from "./format";
import { htmlTextContent } from "../model/htmlContent";
import { fitWithin } from "./image";

describe("formatRelativeTime", () => {
  const now = new Date("2026-03-20T12:00:00Z");
  it.each([
    ["2026-03-20 11:58:30", "1분 전"], // 90 seconds
    ["2026-03-20 11:59:30", "방금"],
    ["2026-03-20 12:05:00", "방금"], // in the future
    ["2026-03-20 11:00:00", "1시간 전"],
    ["2026-03-19 11:00:00", "1일 전"], // 25 hours
    ["2026-03-14 12:00:01", "5일 전"], // one second short of 6 days
    ["2026-03-13 12:00:01", "6일 전"],
    ["2026-03-05 12:00:00", "3월 5일"], // more than a week
    ["not a time", "not a time"],
    ["", ""],
  ])("%s → %s", (text, expected) => {
    expect(formatRelativeTime(text, now)).toBe(expected);
  });
});

describe("dates and clocks", () => {
  it("counts days by the local calendar date", () => {
    const lateEvening = new Date(2026, 0, 15, 23, 30);
    expect(daysUntil("2026-01-15", lateEvening)).toBe(0);
    expect(daysUntil("2026-01-14", lateEvening)).toBe(-1);
    expect(daysUntil("2026-04-15", lateEvening)).toBe(90);
    expect(daysUntil("2026-1-5", lateEvening)).toBeNull();
    expect(daysUntil("2026-01-15 ", lateEvening)).toBeNull();
  });

  it("writes the clock with two digits each", () => {
    expect(formatClock(new Date(2026, 0, 1, 9, 5))).toBe("09:05");
    expect(formatClock(new Date(2026, 0, 1, 23, 59))).toBe("23:59");
  });
});

describe("labels", () => {
  it("tells task sets from question sets", () => {
    expect(isTaskSet("writing", 0)).toBe(true);
    expect(isTaskSet("speaking", 0)).toBe(true);
    expect(isTaskSet("writing", 3)).toBe(false);
    expect(isTaskSet("reading", 0)).toBe(false);
    expect(draftLabel("speaking", 0, { answered: 2, updatedAt: "" })).toBe("쓰던 중 · 과제 2개");
    expect(draftLabel("reading", 10, { answered: 4, updatedAt: "" })).toBe("풀던 중 · 4문항");
    expect(resumeLabel("writing", 0)).toBe("이어 쓰기");
    expect(resumeLabel("listening", 5)).toBe("이어 풀기");
  });
});

describe("answers and numbers", () => {
  it("counts answered questions, never the stage", () => {
    const answers = { "0": '{"path":"upper","routerSec":30}', "11": "B", "12": "   ", "13": 4 };
    expect(countAnswered(answers)).toBe(1);
    expect(countAnsweredJson(JSON.stringify(answers))).toBe(1);
    for (const text of ["", "{", "[1,2]", "null", '"text"']) expect(countAnsweredJson(text)).toBe(0);
  });

  it("clamps to whole numbers within bounds", () => {
    expect(clampInt(2.9, 0, 5)).toBe(2);
    expect(clampInt(-2.9, -5, 5)).toBe(-2);
    expect(clampInt(9, 0, 5)).toBe(5);
    expect(clampInt(-1, 0, 5)).toBe(0);
    expect(clampInt("3", 0, 5)).toBe(0);
    expect(clampInt(NaN, 1, 5)).toBe(1);
    expect(clampInt(4, 3, 1)).toBe(1); // max wins
  });
});

describe("htmlTextContent", () => {
  it("collapses white space and decodes references", () => {
    expect(htmlTextContent("<p>Rivers&nbsp;carve\n  <mark>valleys</mark></p>\n<p>over &amp; over&#33;</p>")).toBe(
      "Rivers carve valleys over & over!",
    );
    expect(htmlTextContent("<p>  </p>")).toBe("");
    expect(htmlTextContent("plain")).toBe("plain");
  });
});

describe("fitWithin", () => {
  it("shrinks only pictures larger than 1600 pixels", () => {
    expect(fitWithin(4000, 3000)).toEqual({ width: 1600, height: 1200 });
    expect(fitWithin(3000, 4000)).toEqual({ width: 1200, height: 1600 });
    expect(fitWithin(800, 600)).toEqual({ width: 800, height: 600 });
    expect(fitWithin(3201, 1000)).toEqual({ width: 1600, height: 500 });
  });
});
