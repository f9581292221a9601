import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { familyListEntries, servedFamilies, withoutMissingFamilies } from "./fontLists";

const uiList = '"Inter", "Segoe UI Variable", "Segoe UI", "Malgun Gothic", system-ui, sans-serif';

describe("font lists fitted to the system", () => {
  it("splits a list at the commas outside quotes", () => {
    expect(familyListEntries(`"A, B", 'C' ,Georgia,  serif`)).toEqual(['"A, B"', "'C'", "Georgia", "serif"]);
    expect(familyListEntries("")).toEqual([]);
  });

  it.each([
    ["nothing installed keeps only the generic families", [], "system-ui, sans-serif"],
    ["an installed family stays in its place", ["Malgun Gothic"], '"Malgun Gothic", system-ui, sans-serif'],
    ["names compare without case and blanks", ["segoeui"], '"Segoe UI", system-ui, sans-serif'],
    ["everything installed leaves the list as it is", ["Inter", "Segoe UI Variable", "Segoe UI", "Malgun Gothic"], uiList],
  ])("%s", (_, installed, expected) => {
    const have = new Set(installed.map((name) => name.replace(/\s+/g, "").toLowerCase()));
    expect(withoutMissingFamilies(uiList, (f) => have.has(f.replace(/\s+/g, "").toLowerCase()))).toBe(expected);
  });

  it("keeps unquoted names only when installed, and entries it cannot read", () => {
    const list = `"Bookerly", Georgia, "리디바탕", "Esc\\"aped", Batang, serif`;
    expect(withoutMissingFamilies(list, (f) => f === "Batang")).toBe(`"Esc\\"aped", Batang, serif`);
  });

  it("names every family that fonts.css serves", () => {
    const require = createRequire(import.meta.url);
    const imports = [...readFileSync(new URL("./fonts.css", import.meta.url), "utf8").matchAll(/@import "([^"]+)"/g)];
    expect(imports.length).toBeGreaterThan(0);
    const served = new Set(
      imports.flatMap(([, module]) => [...readFileSync(require.resolve(module), "utf8").matchAll(/font-family: '([^']+)'/g)].map((m) => m[1])),
    );
    expect([...served].sort()).toEqual([...servedFamilies].sort());
  });
});
