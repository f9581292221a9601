import { describe, expect, it } from "vitest";
import { escapeHtml, paragraphsToHtml, splitParagraphs } from "./paragraphs";

describe("paragraph HTML", () => {
  it("escapes the five characters, ampersand first", () => {
    expect(escapeHtml(`<a href="x">&amp;'</a>`)).toBe("&lt;a href=&quot;x&quot;&gt;&amp;amp;&#39;&lt;/a&gt;");
  });

  it("splits at blank lines, even with white space inside them", () => {
    expect(splitParagraphs("a\n \t\n\nb\r\n\r\nc\n")).toEqual(["a", "b", "c"]);
    expect(splitParagraphs(undefined)).toEqual([]);
  });

  it("wraps escaped paragraphs, single line breaks as <br>", () => {
    expect(paragraphsToHtml("1 < 2\nline two\n\n   indented last  ")).toBe("<p>1 &lt; 2<br>line two</p>\n<p>indented last</p>");
    expect(paragraphsToHtml(undefined)).toBe("");
    expect(paragraphsToHtml("<script>alert(1)</script>")).toBe("<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>");
  });
});
