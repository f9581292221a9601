import { describe, expect, it } from "vitest";
import { dropdownEntries, estimatedMenuHeight, initialHighlight, moveHighlight, opensUpward } from "./dropdownLogic";

const options = [
  { key: "a", text: "Alpha" },
  { key: "b", text: "Beta" },
];

describe("dropdown entries", () => {
  it("offers the clearing entry last, only with a value and when not required", () => {
    expect(dropdownEntries(options, "b", false).map((e) => e.text)).toEqual(["Alpha", "Beta", "선택 해제"]);
    expect(dropdownEntries(options, "b", false).at(-1)).toEqual({ key: "", text: "선택 해제", clear: true });
    expect(dropdownEntries(options, "b", true)).toHaveLength(2);
    expect(dropdownEntries(options, "", false)).toHaveLength(2);
  });

  it("highlights the current value on opening, else the first entry", () => {
    expect(initialHighlight(dropdownEntries(options, "b", false), "b")).toBe(1);
    expect(initialHighlight(dropdownEntries(options, "", false), "")).toBe(0);
    expect(initialHighlight(dropdownEntries(options, "gone", false), "gone")).toBe(0);
  });
});

describe("menu placement", () => {
  it.each([
    [0, 48],
    [3, 144],
    [8, 304],
    [20, 304],
  ])("%i options are estimated at %i px", (n, px) => {
    expect(estimatedMenuHeight(n)).toBe(px);
  });

  it.each<[string, number, number, number, number, boolean]>([
    // name, window height, button top, button bottom, options, upwards
    ["room below", 900, 100, 130, 5, false],
    ["near the bottom with room above", 900, 800, 830, 5, true],
    ["near the bottom with less room above", 300, 150, 180, 8, false],
    ["exactly fitting below stays down", 900, 660, 692, 5, false],
  ])("%s", (_name, h, top, bottom, n, up) => {
    expect(opensUpward(h, top, bottom, n)).toBe(up);
  });
});

describe("highlight movement", () => {
  it.each([
    [0, -1, 3, 0],
    [0, 1, 3, 1],
    [2, 1, 3, 2],
    [1, -1, 3, 0],
    [0, 1, 0, 0],
  ])("from %i by %i over %i entries gives %i", (from, delta, count, to) => {
    expect(moveHighlight(from, delta, count)).toBe(to);
  });
});
