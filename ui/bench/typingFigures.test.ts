import { describe, expect, it } from "vitest";
import { figuresOf } from "./typingFigures";

const typed = "dear professor";

describe("typing figures", () => {
  it.each([
    // case, value the field ends with, lost, exact
    ["every key in order", typed, 0, true],
    ["a key dropped inside", "dear profesor", 1, false],
    ["the last keys never came", "dear prof", 5, false],
    ["an earlier value put back over later keys", "dear", 10, false],
    ["two keys swapped", "dear porfessor", 1, false],
    ["nothing came", "", typed.length, false],
  ])("%s", (_, value, lost, exact) => {
    const figures = figuresOf(typed, { at: [], value });
    expect([figures.lost, figures.exact]).toEqual([lost, exact]);
  });

  it("counts the keys after the first over the span of their arrivals, with the longest wait", () => {
    const figures = figuresOf("abcde", { at: [100, 110, 120, 160, 180], value: "abcde" });
    expect(figures.keysPerS).toBeCloseTo(50);
    expect(figures.maxGapMs).toBe(40);
    expect(figures.lastEpochMs - figures.firstEpochMs).toBe(80);
  });

  it("gives no rate for fewer than two keys", () => {
    expect(figuresOf("a", { at: [5], value: "a" }).keysPerS).toBe(0);
  });
});
