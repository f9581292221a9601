import { describe, expect, it } from "vitest";
import type { SetGenInfo, SetListItem } from "../data/sets";
import {
  defaultLibraryFilter,
  filterChoices,
  filterSets,
  genLabel,
  genModelLabel,
  isFilterActive,
  queryWords,
  setRowMeta,
  type LibraryFilter,
} from "./libraryFilter";

function gen(topic: string, band: number, model: string, provider = "codex-cli"): SetGenInfo {
  return { topic, band, provider, model, options: {} };
}

function item(id: number, title: string, more: Partial<SetListItem> = {}): SetListItem {
  return {
    id,
    title,
    kind: "reading",
    createdAt: "2026-01-02 03:04:05",
    questionCount: 10,
    passageCount: 1,
    entries: 0,
    attempts: 0,
    lastScore: null,
    lastBand: null,
    lastScoreOutOf: 10,
    origin: "mine",
    gen: null,
    draft: null,
    ...more,
  };
}

const items: SetListItem[] = [
  item(1, "Volcanic Islands", { origin: "ai", gen: gen("Ocean geology", 4.5, "gpt-x") }),
  item(2, "Coral Reefs", { origin: "ai", gen: gen("marine biology", 3, "", "claude-cli"), attempts: 2 }),
  item(3, "Campus Housing", { origin: "sample", kind: "listening" }),
  item(4, "Email to a professor", { origin: "shared", kind: "writing", questionCount: 0, entries: 1 }),
  item(5, "Desert Islands Today", { origin: "mine" }),
];

function ids(filter: Partial<LibraryFilter>): number[] {
  return filterSets(items, { ...defaultLibraryFilter, ...filter }).map((i) => i.id);
}

describe("filterSets", () => {
  it.each<[string, Partial<LibraryFilter>, number[]]>([
    ["no filter keeps all in order", {}, [1, 2, 3, 4, 5]],
    ["origin", { origin: "ai" }, [1, 2]],
    ["origin mine", { origin: "mine" }, [5]],
    ["band needs a gen with that band", { band: 4.5 }, [1]],
    ["model by its label", { model: "gpt-x" }, [1]],
    ["model falls back to the provider", { model: "claude-cli" }, [2]],
    ["unattempted drops attempts and entries", { unattempted: true }, [1, 3, 5]],
    ["query of spaces is no filter", { query: "   " }, [1, 2, 3, 4, 5]],
    ["query words in any order and case", { query: "ISLANDS volcanic" }, [1]],
    ["every word is required", { query: "islands coral" }, []],
    ["query searches the gen topic", { query: "geology" }, [1]],
    ["query substring", { query: "isl" }, [1, 5]],
    ["filters combine", { origin: "ai", query: "reef" }, [2]],
  ])("%s", (_name, filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });
});

describe("isFilterActive", () => {
  it.each<[Partial<LibraryFilter>, boolean]>([
    [{}, false],
    [{ query: " \t " }, false],
    [{ query: "a" }, true],
    [{ origin: "sample" }, true],
    [{ band: 0 }, true],
    [{ model: "m" }, true],
    [{ unattempted: true }, true],
  ])("%o → %s", (filter, active) => {
    expect(isFilterActive({ ...defaultLibraryFilter, ...filter })).toBe(active);
  });
});

describe("filterChoices", () => {
  it("lists present origins in table order, bands above 0 ascending, models sorted", () => {
    const extra = [
      ...items,
      item(6, "Zero band", { origin: "ai", gen: gen("", 0, "alpha-model") }),
      item(7, "Again", { origin: "ai", gen: gen("", 3, "gpt-x") }),
    ];
    expect(filterChoices(extra)).toEqual({
      origins: ["sample", "ai", "mine", "shared"],
      bands: [3, 4.5],
      models: ["alpha-model", "claude-cli", "gpt-x"],
    });
  });

  it("gives only the origins present", () => {
    expect(filterChoices([item(1, "a", { origin: "sample" })])).toEqual({ origins: ["sample"], bands: [], models: [] });
  });
});

describe("labels", () => {
  it("queryWords lower-cases and splits", () => {
    expect(queryWords("  Two\tWORDS  here ")).toEqual(["two", "words", "here"]);
    expect(queryWords("   ")).toEqual([]);
  });

  it("genModelLabel and genLabel", () => {
    expect(genModelLabel(gen("t", 4, "", "codex-cli"))).toBe("codex-cli");
    expect(genLabel(gen("  Tides  ", 4, "gpt-x"))).toBe("Tides · gpt-x");
    expect(genLabel(gen(" ", 4, "gpt-x"))).toBe("gpt-x");
  });

  it.each<[string, Partial<SetListItem>, string]>([
    ["a fresh question set", {}, "10문항 · 0회"],
    ["a scored set", { questionCount: 40, lastScoreOutOf: 40, attempts: 2, lastScore: 31, lastBand: 4.5 }, "40문항 · 2회 · 최근 31/40 (Band 4.5)"],
    ["a whole band keeps one decimal", { lastScore: 6, lastBand: 4, attempts: 1 }, "10문항 · 1회 · 최근 6/10 (Band 4.0)"],
    ["a score without band", { lastScore: 6, attempts: 1 }, "10문항 · 1회 · 최근 6/10"],
    ["a task set", { kind: "speaking", questionCount: 0, passageCount: 4, entries: 3 }, "과제 4 · 기록 3"],
    ["a Build a Sentence writing set", { kind: "writing", questionCount: 10 }, "10문항 · 0회"],
  ])("setRowMeta of %s", (_name, more, text) => {
    expect(setRowMeta(item(1, "x", more))).toBe(text);
  });
});
