import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    ["a text unchanged", "세트를 찾을 수 없습니다.", "세트를 찾을 수 없습니다."],
    ["an empty text unchanged", "", ""],
    ["an error's message", new Error("Command x not found"), "Command x not found"],
    ["a subclass's message", new TypeError("bad"), "bad"],
    ["a number as text", 42, "42"],
    ["null as text", null, "null"],
    ["undefined as text", undefined, "undefined"],
  ])("gives %s", (_name, value, expected) => {
    expect(errorText(value)).toBe(expected);
  });
});
