import { describe, expect, it } from "vitest";
import { printJobKey, readPrintJob } from "./printWindow";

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
    const s = storage({ [printJobKey]: JSON.stringify({ html: "<div class=\"print-sheet\"></div>", attrs: { lang: "ko" } }) });
    expect(readPrintJob(s)).toEqual({ html: '<div class="print-sheet"></div>', attrs: { lang: "ko" } });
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

  it("keeps only text attributes", () => {
    const s = storage({ [printJobKey]: JSON.stringify({ html: "", attrs: { lang: "ko", "data-theme": 3, "data-font": "sans" } }) });
    expect(readPrintJob(s)).toEqual({ html: "", attrs: { lang: "ko", "data-font": "sans" } });
  });
});
