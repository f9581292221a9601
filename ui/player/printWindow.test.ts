import { describe, expect, it } from "vitest";
import { NodeDomParser } from "../test-support/pageGlobals";
import { collectPrintJob, printJobKey, printTitleAttribute, readPrintJob } from "./printWindow";

function storage(initial: Record<string, string>): Storage {
  const map = new Map(Object.entries(initial));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k) => map.get(k) ?? null,
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (k) => void map.delete(k),
    setItem: (k, v) => void map.set(k, String(v)),
  };
}

describe("readPrintJob", () => {
  it("returns the job once and removes it", () => {
    const s = storage({ [printJobKey]: JSON.stringify({ html: "<div class=\"print-sheet\"></div>", attrs: { lang: "ko" }, title: "Volcanoes · 문제지" }) });
    expect(readPrintJob(s)).toEqual({ html: '<div class="print-sheet"></div>', attrs: { lang: "ko" }, title: "Volcanoes · 문제지" });
    expect(s.getItem(printJobKey)).toBeNull();
    expect(readPrintJob(s)).toBeNull();
  });

  it.each<[string, string]>([
    ["broken JSON", "{html"],
    ["no html", JSON.stringify({ attrs: {} })],
    ["JSON null", "null"],
  ])("gives null for %s and still removes it", (_name, text) => {
    const s = storage({ [printJobKey]: text });
    expect(readPrintJob(s)).toBeNull();
    expect(s.length).toBe(0);
  });

  it("keeps only text attributes, and an empty title for a job without a text one", () => {
    const s = storage({ [printJobKey]: JSON.stringify({ html: "", attrs: { lang: "ko", "data-theme": 3, "data-font": "sans" }, title: 7 }) });
    expect(readPrintJob(s)).toEqual({ html: "", attrs: { lang: "ko", "data-font": "sans" }, title: "" });
  });
});

describe("collectPrintJob", () => {
  const page = (body: string) =>
    new NodeDomParser().parseFromString(`<html lang="ko" data-font="sans"><body><main>app</main>${body}</body></html>`, "text/html");

  it("takes every sheet in order, the root's attributes and the title the sheets carry", () => {
    const sheets =
      `<div class="print-sheet" ${printTitleAttribute}="Volcanoes · 쉬운 경로 · 문제지 + 정답"><h1>1단계</h1></div>` +
      `<div class="print-sheet" ${printTitleAttribute}="Volcanoes · 쉬운 경로 · 문제지 + 정답"><h1>2단계 하위</h1></div>`;
    const job = collectPrintJob(page(sheets));
    expect(job).toEqual({ html: sheets, attrs: { lang: "ko", "data-font": "sans" }, title: "Volcanoes · 쉬운 경로 · 문제지 + 정답" });
  });

  it("gives an empty title when no sheet carries one", () => {
    expect(collectPrintJob(page('<div class="print-sheet">x</div>')).title).toBe("");
  });
});
