import { describe, expect, it } from "vitest";
import { paragraphsToHtml } from "../model/paragraphs";
import { audioMimeType } from "./audio";
import { htmlToPlainText } from "../model/plainText";

describe("htmlToPlainText", () => {
  it("gives stored paragraphs back as text separated by one blank line", () => {
    expect(htmlToPlainText(paragraphsToHtml("First line\nsecond\n\nNext"))).toBe("First line\nsecond\n\nNext");
  });

  it("undoes escapeHtml exactly once, so typed entity text survives", () => {
    const typed = `a &lt; b < c & "q" 'x' &amp;`;
    expect(htmlToPlainText(paragraphsToHtml(typed))).toBe(typed);
  });

  it("drops other tags and squeezes runs of line breaks", () => {
    expect(htmlToPlainText("<p><b>x</b></p>\n\n\n<p>y<br/>z<br >w</p>")).toBe("x\n\ny\nz\nw");
  });
});

describe("audioMimeType", () => {
  it.each([
    ["aud-0123456789abcdef0123456789abcdef.wav", "audio/wav"],
    ["aud-0123456789abcdef0123456789abcdef.ogg", "audio/ogg"],
    ["aud-0123456789abcdef0123456789abcdef.m4a", "audio/mp4"],
    ["aud-0123456789abcdef0123456789abcdef.flac", "audio/mpeg"],
    ["noextension", "audio/mpeg"],
    ["x.constructor", "audio/mpeg"],
  ])("%s → %s", (name, type) => {
    expect(audioMimeType(name)).toBe(type);
  });
});
