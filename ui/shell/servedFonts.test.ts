import { describe, expect, it } from "vitest";
import { initialPageState, pageReducer, type PageAction } from "./navigation";
import { screenUsesServedFonts } from "./servedFonts";

const after = (...actions: PageAction[]) => actions.reduce(pageReducer, initialPageState);

describe("screenUsesServedFonts", () => {
  it.each([
    ["the home page in the campus theme", "campus", after(), false],
    ["the home page in the dark theme", "dark", after(), false],
    ["the home page in the seojae theme, whose headings use them", "seojae", after(), true],
    ["another page", "campus", after({ type: "navigate", page: "guide" }), true],
    ["a set opened over the home page", "campus", after({ type: "openTest", id: 3 }), true],
    ["an exam opened over the home page", "campus", after({ type: "openExam", id: 4 }), true],
    ["back home from another page", "campus", after({ type: "navigate", page: "guide" }, { type: "navigate", page: "home" }), false],
  ] as const)("%s", (_name, theme, state, expected) => {
    expect(screenUsesServedFonts(theme, state)).toBe(expected);
  });
});
