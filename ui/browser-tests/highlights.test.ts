// Highlight marks and the stored-HTML sanitiser on a real DOM: the module is
// bundled and loaded into a blank Chromium page.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { bundleModule } from "./bundle";
import { launchBrowser } from "./harness";

let browser: Browser;
let page: Page;
let bundle: string;

beforeAll(async () => {
  bundle = await bundleModule("player/highlights.ts", "highlights");
  browser = await launchBrowser();
  page = await browser.newPage();
});
afterAll(async () => {
  await browser?.close();
});

/** Loads a container with the given HTML and the highlight module. */
async function load(html: string): Promise<void> {
  await page.setContent(`<div id="c">${html}</div><p id="outside">Outside text</p>`);
  await page.addScriptTag({ content: bundle });
}

/** Selects from (path, offset) to (path, offset), paths being text-node walks under #c, and highlights. */
async function highlight(start: [number, number], end: [number, number], note?: string): Promise<boolean> {
  return page.evaluate(
    ([start, end, note]) => {
      const c = document.getElementById("c")!;
      const walker = document.createTreeWalker(c, NodeFilter.SHOW_TEXT);
      const texts: Node[] = [];
      for (let n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n);
      const range = document.createRange();
      range.setStart(texts[start[0]], start[1]);
      range.setEnd(texts[end[0]], end[1]);
      return (window as any).highlights.highlightRange(range, c, note ?? undefined);
    },
    [start, end, note ?? null] as const,
  );
}

const html = () => page.evaluate(() => document.getElementById("c")!.innerHTML);

describe("highlights", () => {
  it("marks one piece per paragraph across a multi-paragraph selection, with a note", async () => {
    await load("<p>Alpha beta</p><p>Gamma delta</p>");
    expect(await highlight([0, 6], [1, 5], "  key idea ")).toBe(true);
    expect(await html()).toBe(
      '<p>Alpha <mark class="hl noted" data-note="key idea" title="key idea">beta</mark></p>' +
        '<p><mark class="hl noted" data-note="key idea" title="key idea">Gamma</mark> delta</p>',
    );
  });

  it("marks only the unmarked pieces of a selection that holds a highlight", async () => {
    await load('<p>one <mark class="hl">two</mark> three</p>');
    expect(await highlight([0, 0], [2, 6])).toBe(true);
    expect(await html()).toBe('<p><mark class="hl">one </mark><mark class="hl">two</mark><mark class="hl"> three</mark></p>');
    // Everything is marked now: nothing more to do.
    expect(await highlight([0, 0], [2, 6])).toBe(false);
  });

  it("refuses a collapsed range and one outside the container", async () => {
    await load("<p>inside</p>");
    expect(await highlight([0, 2], [0, 2])).toBe(false);
    const outside = await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById("outside")!);
      return (window as any).highlights.highlightRange(range, document.getElementById("c"), undefined);
    });
    expect(outside).toBe(false);
  });

  it("removing a mark merges the text again; a blank note keeps the mark without a note", async () => {
    await load('<p>a <mark class="hl noted" data-note="n" title="n">b</mark> c</p>');
    const result = await page.evaluate(() => {
      const h = (window as any).highlights;
      const mark = document.querySelector("mark")!;
      h.setHighlightNote(mark, "   ");
      const noted = document.getElementById("c")!.innerHTML;
      h.removeHighlight(mark);
      const p = document.querySelector("#c p")!;
      return { noted, after: p.innerHTML, textNodes: p.childNodes.length, at: h.highlightAt(p.firstChild) };
    });
    expect(result).toEqual({ noted: '<p>a <mark class="hl">b</mark> c</p>', after: "a b c", textNodes: 1, at: null });
  });

  it.each([
    ["keeps paragraphs, breaks and marks", '<p>a<br>b <mark class="hl">c</mark></p>', '<p>a<br>b <mark class="hl">c</mark></p>'],
    [
      "drops attributes other than the note",
      '<mark class="hl noted x" data-note="n &amp; &quot;q&quot;" onclick="alert(1)" style="color:red" id="m">t</mark>',
      '<mark class="hl noted" data-note="n &amp; &quot;q&quot;" title="n &amp; &quot;q&quot;">t</mark>',
    ],
    ["unwraps other elements to their text", '<p><b onmouseover="x()">bold</b> <a href="javascript:x()">link</a></p>', "<p>bold link</p>"],
    ["drops scripts, styles and media entirely", '<p>a<script>alert(1)</script><style>p{}</style><img src=x onerror="x()"><svg onload="x()"><text>s</text></svg>b</p>', "<p>ab</p>"],
    ["keeps a mark without the hl class only as text", '<mark class="other">t</mark>', "t"],
    ["escapes text that looks like markup", "<p>&lt;img src=x onerror=x()&gt;</p>", "<p>&lt;img src=x onerror=x()&gt;</p>"],
    ["drops comments", "<p>a<!-- <script>x()</script> -->b</p>", "<p>ab</p>"],
  ])("sanitiser %s", async (_name, input, output) => {
    await load("");
    expect(await page.evaluate((text) => (window as any).highlights.sanitizeStoredHtml(text), input)).toBe(output);
  });
});
