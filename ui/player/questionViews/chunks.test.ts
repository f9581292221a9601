import { describe, expect, it } from "vitest";
import { capitalizeFirst, fillFrame, joinChunks, parseChunkAnswer, parseFramedAnswer, replyEndMark } from "./chunks";
import { withCwordSlots } from "./cwordSlots";

const chunks = [
  { key: "1", text: "the store" },
  { key: "2", text: "went" },
  { key: "3", text: "went to" },
  { key: "4", text: "I" },
];

describe("chunks", () => {
  it.each([
    ["I went the store", ["4", "2", "1"]],
    // The first fitting chunk in option order is taken without backtracking:
    // "went" fits before "went to" and leaves "to the store", which nothing fits.
    ["I went to the store", []],
    ["  I went  ", ["4", "2"]],
    ["i went", []],
    ["I went nowhere", []],
    ["", []],
  ])("parseChunkAnswer(%j)", (sentence, keys) => {
    expect(parseChunkAnswer(sentence, chunks)).toEqual(keys);
  });

  it("joinChunks gives unknown keys as empty text", () => {
    expect(joinChunks(["4", "2", "9"], chunks)).toBe("I went ");
  });

  const frame = "I ___ to ___ .";
  const framed = [
    { key: "a", text: "went" },
    { key: "b", text: "the store" },
  ];
  it("a frame's fixed parts are copied, including a final full stop, and parse back", () => {
    const text = fillFrame(frame, ["a", "b"], framed);
    expect(text).toBe("I went to the store .");
    expect(parseFramedAnswer(text, frame, framed)).toEqual(["a", "b"]);
  });

  it.each([
    ["I went to the store.", ["a", "b"]],
    ["i WENT to the store", ["a", "b"]],
    ["I went from the store", ["a"]],
    ["You went to the store", []],
    ["I walked to the store", []],
  ])("parseFramedAnswer(%j)", (sentence, keys) => {
    expect(parseFramedAnswer(sentence, frame, framed)).toEqual(keys);
  });

  it("fillFrame leaves slots empty when fewer keys are given", () => {
    expect(fillFrame(frame, ["a"], framed)).toBe("I went to .");
    expect(fillFrame("___ went ___", ["x", "b"], framed)).toBe("went the store");
  });

  it.each([
    [undefined, "I went there.", "."],
    [undefined, "Did you go?", "?"],
    ["I ___ to ___", "I went to the store.", "."],
    // A frame that ends the sentence itself gets no second mark.
    ["I ___ to ___ .", "I went to the store.", ""],
    ["Did you ___ ?", "Did you go?", ""],
    ["Wow, ___!", "Wow, great!", ""],
  ])("replyEndMark(%j, %j)", (frame, answer, mark) => {
    expect(replyEndMark(frame, answer)).toBe(mark);
  });

  it.each([
    ["", ""],
    ["the store", "The store"],
    ["élan", "Élan"],
  ])("capitalizeFirst(%j)", (text, out) => {
    expect(capitalizeFirst(text)).toBe(out);
  });

  it("marks become empty numbered slots", () => {
    expect(withCwordSlots("<p>ri[[1]] and [[12]]</p>")).toBe(
      '<p>ri<span class="cword-slot" data-n="1"></span> and <span class="cword-slot" data-n="12"></span></p>',
    );
  });
});
