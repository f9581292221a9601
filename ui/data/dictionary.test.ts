import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NodeDomParser } from "../test-support/pageGlobals";
import {
  blockTextAt,
  dictionaryAttribution,
  dictionaryLoadError,
  filledWordAttribute,
  ipaText,
  lemmaCandidates,
  loadDictionary,
  lookupWord,
  sentenceAround,
} from "./dictionary";

// The shipped file, answered for the page's path the way the page's server would.
const shipped = readFileSync(resolve(__dirname, "../public/dict/en-ko.json"), "utf8");

function serveDictionary(...responses: (() => Response)[]) {
  const fetchMock = vi.fn(async (url: string) => {
    expect(url).toBe("/dict/en-ko.json");
    const next = responses.shift();
    return next ? next() : new Response(shipped, { status: 200 });
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

describe("lemmaCandidates", () => {
  it.each([
    ["studies", ["studies", "study", "studi", "studie"]],
    ["running", ["running", "runn", "runne", "run"]],
    ["hoping", ["hoping", "hop", "hope"]],
    ["colours", ["colours", "colour", "colors", "color"]],
    ["leaves", ["leaves", "leaf", "leav", "leave"]],
  ])("%s", (word, expected) => {
    expect(lemmaCandidates(word)).toEqual(expected);
  });

  it("lower-cases, drops a possessive and every other character, and keeps nothing shorter than two letters", () => {
    expect(lemmaCandidates("City’s")).toEqual(["city"]);
    expect(lemmaCandidates("Well-known")[0]).toBe("well-known");
    expect(lemmaCandidates("123")).toEqual([]);
    expect(lemmaCandidates("is")).toEqual(["is", "be"]);
    expect(lemmaCandidates("lay")).toEqual(["lay", "lie"]);
  });
});

describe("lookupWord on the shipped dictionary", () => {
  beforeEach(() => {
    serveDictionary();
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["hoping", "hope"],
    ["colours", "colour"],
    ["realise", "realise"],
    ["studies", "study"],
    ["happily", "happy"],
    ["cities", "city"],
    ["stopped", "stop"],
    ["bigger", "big"],
    ["travelled", "travel"],
    ["theatre", "theater"],
    ["children", "child"],
    ["leaves", "leaf"],
    ["went", "go"],
    ["mice", "mouse"],
    ["better", "better"],
    ["making", "making"],
    ["City's", "city"],
  ])("%s finds %s", async (form, headword) => {
    expect((await lookupWord(form))?.word).toBe(headword);
  });

  it("gives the senses in file order as records, and null for a word it does not hold", async () => {
    const city = await lookupWord("cities");
    expect(city?.senses[0]).toEqual({ pos: "명사", ipa: "/ˈsɪti/", glosses: ["도시", "시내"], example: "Ancient Troy was a great city." });
    expect(await lookupWord("qwzxv")).toBeNull();
    expect(await lookupWord("")).toBeNull();
  });

  it("parses the file once for any number of look-ups", async () => {
    const first = await loadDictionary();
    await lookupWord("cities");
    expect(await loadDictionary()).toBe(first);
  });
});

describe("loadDictionary failures", () => {
  // A fresh module each time: the kept promise lives for the module's life.
  const freshModule = async () => {
    vi.resetModules();
    return import("./dictionary");
  };
  afterEach(() => vi.unstubAllGlobals());

  it("fails with its own text when the file is missing, and fetches again on the next call", async () => {
    const fetchMock = serveDictionary(() => new Response("not found", { status: 404 }));
    const fresh = await freshModule();
    await expect(fresh.lookupWord("cities")).rejects.toThrow(dictionaryLoadError);
    expect((await fresh.lookupWord("cities"))?.word).toBe("city");
    expect((await fresh.lookupWord("children"))?.word).toBe("child");
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("passes the parser's text on for a body that is not JSON", async () => {
    serveDictionary(() => new Response("<html>", { status: 200 }));
    const fresh = await freshModule();
    await expect(fresh.loadDictionary()).rejects.toThrow(SyntaxError);
    expect((await fresh.lookupWord("children"))?.word).toBe("child");
  });
});

describe("sentenceAround", () => {
  const text = "First one here. The second  sentence\nspans lines! Third?  Last without end";
  it.each([
    ["a word in the first sentence", text.indexOf("one"), "First one here."],
    ["a word in the second, white space collapsed", text.indexOf("spans"), "The second sentence spans lines!"],
    ["the first letter of a sentence", text.indexOf("Third"), "Third?"],
    ["a sentence without an end mark", text.indexOf("without"), "Last without end"],
  ])("%s", (_name, position, expected) => {
    expect(sentenceAround(text, position)).toBe(expected);
  });

  it("keeps a dot inside a word, and gives a whole unpunctuated text cut to 400 characters", () => {
    expect(sentenceAround("Prices rose 3.5 percent in 2020. Then fell.", 5)).toBe("Prices rose 3.5 percent in 2020.");
    const long = "word ".repeat(200);
    expect(sentenceAround(long, 500)).toBe(long.trim().slice(0, 400));
  });
});

describe("the sentence around a word of a Complete the Words passage", () => {
  // A paragraph as the player shows it: each blank is the visible start of its
  // word and an input, marked with the whole word.
  const blank = (start: string, rest: string) =>
    `<span class="cword-word" ${filledWordAttribute}="${start}${rest}">${start}<input class="cword-input" value="xx"></span>`;
  const paragraph =
    `<p>Dark matter is hard to see. Stars that were ${blank("pre", "viously")} hidden all along then ` +
    `become ${blank("vis", "ible")} to the telescope. Others ${blank("fa", "de")}.</p>`;
  const block = new NodeDomParser().parseFromString(paragraph, "text/html").querySelector("p")!;
  const textNodes = Array.from(block.childNodes).filter((n) => n.nodeType === 3);

  /** The sentence around the start of `word` inside the text node that holds it. */
  function sentenceOf(word: string): string {
    const node = textNodes.find((n) => n.nodeValue!.includes(word))!;
    const { text, position } = blockTextAt(block, node, node.nodeValue!.indexOf(word));
    return sentenceAround(text, position);
  }

  it.each([
    ["a word between two blanks", "hidden", "Stars that were previously hidden all along then become visible to the telescope."],
    ["a word after the last blank of a sentence", "to the", "Stars that were previously hidden all along then become visible to the telescope."],
    ["a word of a sentence without blanks", "hard", "Dark matter is hard to see."],
    ["a word right before a blank", "Others", "Others fade."],
  ])("fills every blank with its answer: %s", (_name, word, expected) => {
    expect(sentenceOf(word)).toBe(expected);
  });

  it("places a point given as an element and child index, and one inside a blank, at the blank", () => {
    const secondBlank = block.querySelectorAll(".cword-word")[1];
    const atBlank = blockTextAt(block, block, Array.from(block.childNodes).indexOf(secondBlank));
    expect(atBlank.text.slice(atBlank.position)).toMatch(/^visible to the telescope\./);
    expect(blockTextAt(block, secondBlank.firstChild!, 2).position).toBe(atBlank.position);
  });
});

describe("display texts", () => {
  it("shows IPA between one pair of slashes, stored with or without them", () => {
    expect(ipaText("/ˈsɪti/")).toBe("/ˈsɪti/");
    expect(ipaText("ˈsɪti")).toBe("/ˈsɪti/");
    expect(ipaText("")).toBe("");
  });

  it("credits the source with its address and licence", () => {
    expect(dictionaryAttribution).toBe("위키낱말사전(https://en.wiktionary.org) · CC BY-SA 4.0");
  });
});
