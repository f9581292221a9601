import { describe, expect, it } from "vitest";
import { examChipText, goalNote, reviewTabFor, reviewTileNote, reviewTileValue } from "./homeTexts";

describe("home page texts", () => {
  it.each([
    [12, "시험까지 D-12"],
    [1, "시험까지 D-1"],
    [0, "오늘이 시험일입니다"],
    [-3, "시험 후 3일"],
  ])("exam chip for %i days", (days, text) => {
    expect(examChipText(days)).toBe(text);
  });

  it.each([
    [null, 4.2, "최근 5회"],
    ["4.0", null, "최근 5회"],
    ["4.0", 4.2, "목표에 도달했습니다"],
    ["4.0", 4, "목표에 도달했습니다"],
    ["4.0", 3.5, "목표까지 0.5"],
    ["6.0", 4.8, "목표까지 1.2"],
    // (4 + 5 + 4 + 5 + 4.5) / 5 is 4.5 only up to float noise.
    ["4.5", (4 + 5 + 4 + 5 + 4.5) / 5, "목표에 도달했습니다"],
  ])("goal %s with recent band %s", (target, band, text) => {
    expect(goalNote(target, band)).toBe(text);
  });

  it.each([
    [null, 2, "—", "", "words"],
    [0, 0, "0", "복습할 것이 없습니다", "notes"],
    [0, 3, "3", "오답 0문항 · 단어 3개", "words"],
    [2, 3, "5", "오답 2문항 · 단어 3개", "notes"],
    [2, 0, "2", "오답 2문항 · 단어 0개", "notes"],
  ])("review tile with %s notes and %s words", (notes, words, value, note, tab) => {
    expect(reviewTileValue(notes, words)).toBe(value);
    expect(reviewTileNote(notes, words)).toBe(note);
    expect(reviewTabFor(notes, words)).toBe(tab);
  });
});
