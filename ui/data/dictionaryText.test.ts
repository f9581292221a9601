import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { DictionaryText } from "./dictionaryText";

const notObject = "not a dictionary";
const parse = (text: string) => DictionaryText.parse(new TextEncoder().encode(text), notObject);

/** Every member read through the index, as JSON.parse would give the object. */
function readAll(dict: DictionaryText, keys: string[]): Record<string, unknown> {
  return Object.fromEntries(keys.map((key) => [key, dict.senses(key)]));
}

describe("DictionaryText", () => {
  it("reads every headword of the shipped file as JSON.parse does", () => {
    const bytes = readFileSync(resolve(__dirname, "../public/dict/en-ko.json"));
    const parsed = JSON.parse(bytes.toString("utf8")) as Record<string, unknown>;
    const dict = DictionaryText.parse(new Uint8Array(bytes), notObject);
    const keys = Object.keys(parsed);
    expect(dict.size).toBe(keys.length);
    expect(readAll(dict, keys)).toEqual(parsed);
  });

  const tricky = {
    plain: [["명사", "/x/", ["a"], ""]],
    "quote\"d": [["", "", ["a \"quoted\" gloss", "back\\slash\\"], "ends with \\"]],
    "brace{[": [["", "", ["}]", "{[", ",:"], "{\"not\": [\"a member\"]}"]],
    "uni\u00e9\u2028": [["", "", ["\u0000\u001f", "\ud83d\ude00"], ""]],
    "": [["", "", [], ""]],
  };

  it.each([
    ["compact", JSON.stringify(tricky)],
    ["indented with tabs", JSON.stringify(tricky, null, "\t")],
    ["with blanks and line breaks around every token", ` \r\n${JSON.stringify(tricky, null, 3)}\n `],
    ["after a byte-order mark", `\ufeff${JSON.stringify(tricky)}`],
  ])("indexes a %s object with escapes and brackets inside strings", (_name, text) => {
    const dict = parse(text);
    expect(readAll(dict, Object.keys(tricky))).toEqual(tricky);
    expect(dict.has("quote")).toBe(false);
    expect(dict.senses("missing")).toBeUndefined();
  });

  it("keeps the last of repeated headwords, as JSON.parse does, and reads an empty object", () => {
    const dict = parse('{"a": [["", "", ["first"], ""]], "a": [["", "", ["second"], ""]]}');
    expect(dict.senses("a")).toEqual([["", "", ["second"], ""]]);
    expect(parse(" {} ").size).toBe(0);
  });

  it.each([
    ["<html>"],
    ['{"a": [1, 2}'],
    ['{"a": [1]'],
    ['{"a": "open'],
    ['{"a": [1]} trailing'],
    ['{"a" [1]}'],
    ['{"a": [1],}'],
    [""],
  ])("fails with the parser's text for %j", (text) => {
    expect(() => parse(text)).toThrow(SyntaxError);
  });

  it.each([["[]"], ['"text"'], ["42"], ["null"]])("fails with its own text for JSON that is not an object: %s", (text) => {
    expect(() => parse(text)).toThrow(notObject);
  });

  it.each([['{"odd": {"x": 1}}'], ['{"ok": [], "num": 3}']])("fails with its own text when a headword's senses are not a list: %s", (text) => {
    expect(() => parse(text)).toThrow(notObject);
  });
});
