import { describe, expect, it } from "vitest";
import {
  bandRangeLabels,
  cefrLevel,
  defaultBandTable,
  estimateBand,
  estimateDefaultBand,
  formatBand,
  lowerRouteBandTable,
  upperRouteBandTable,
} from "./bands";

describe("band estimates", () => {
  it.each([
    // table, correct, total, band, scaled
    ["default", defaultBandTable, 17, 18, 5.5, 94],
    ["default", defaultBandTable, 19, 20, 6, 95],
    ["upper", upperRouteBandTable, 19, 20, 6, 95],
    ["lower", lowerRouteBandTable, 19, 20, 4.5, 95],
    ["default 59.5 %", defaultBandTable, 119, 200, 4, 60],
    ["default 59.4 %", defaultBandTable, 297, 500, 3.5, 59],
    ["default 0 of 0", defaultBandTable, 0, 0, 1, 0],
    ["lower 0 of 0", lowerRouteBandTable, 0, 0, 1, 0],
    ["upper 0 of 0", upperRouteBandTable, 0, 0, 3.5, 0],
    ["upper nothing right", upperRouteBandTable, 0, 12, 3.5, 0],
    ["lower everything right", lowerRouteBandTable, 12, 12, 4.5, 100],
    ["default 94.5 % rounds up", defaultBandTable, 189, 200, 6, 95],
  ] as const)("%s: %i of %i", (_name, table, correct, total, band, scaled) => {
    expect(estimateBand(table, correct, total)).toEqual({ band, scaled, estimated: true });
  });

  it("estimateDefaultBand uses the default table", () => {
    expect(estimateDefaultBand(7, 10)).toEqual({ band: 4.5, scaled: 70, estimated: true });
  });

  it("a percentage that is not a number gives band 1", () => {
    expect(estimateBand(upperRouteBandTable, Number.NaN, 10).band).toBe(1);
  });

  it.each([
    [6, "C2"],
    [5.5, "C1"],
    [4.5, "B2"],
    [3, "B1"],
    [2.5, "A2"],
    [1.5, "A1"],
    [0.5, "A1"],
    [Number.NaN, "A1"],
  ])("cefrLevel(%s) is %s", (band, level) => {
    expect(cefrLevel(band)).toBe(level);
  });

  it.each([
    [{ band: null, estimated: false }, "\u2013"],
    [{ band: 3, estimated: true }, "3.0 (추정)"],
    [{ band: 4.5, estimated: true }, "4.5 (추정)"],
    [{ band: 5.5, estimated: false }, "5.5"],
  ])("formatBand(%j) is %s", (estimate, text) => {
    expect(formatBand(estimate)).toBe(text);
  });

  it("range labels of the guide page", () => {
    const defaults = bandRangeLabels(defaultBandTable);
    expect(defaults.slice(0, 3)).toEqual([
      { range: "95\u2013100%", band: "6.0" },
      { range: "88\u201394%", band: "5.5" },
      { range: "80\u201387%", band: "5.0" },
    ]);
    expect(defaults.at(-1)).toEqual({ range: "0\u20139%", band: "1.0" });
    expect(bandRangeLabels(upperRouteBandTable).at(-1)).toEqual({ range: "0\u201359%", band: "3.5" });
    expect(bandRangeLabels(lowerRouteBandTable)[0]).toEqual({ range: "92\u2013100%", band: "4.5" });
    expect(bandRangeLabels([[100, 6], [0, 1]])[0].range).toBe("100%");
  });
});
