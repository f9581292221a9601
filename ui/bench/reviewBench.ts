// The review aids in the window's web view: the dictionary's first load against
// JSON.parse of the same text already in memory, 10,000 look-ups of inflected
// forms, and a double-click on a word until the card with its entry is painted.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { WordPopup } from "../ai/WordPopup";
import { dictionaryPath, fetchDictionary, findEntry, lemmaCandidates, loadDictionary, lookupWord } from "../data/dictionary";
import "../shell/styles.css";
import { median } from "./measure";

const inflected = [
  "cities", "stopped", "bigger", "travelled", "studies", "hoping", "leaves", "children", "went", "colours",
  "running", "happily", "theatre", "realised", "mice", "analyses", "planned", "easier", "largest", "decisions",
  "carried", "making", "women", "better", "organisations", "beginning", "written", "studying", "questions", "argued",
];

async function dictionaryLoad(): Promise<Record<string, number>> {
  const start = performance.now();
  await loadDictionary();
  const firstLoad = performance.now() - start;
  const text = new TextDecoder().decode(await (await fetch(dictionaryPath)).arrayBuffer());
  // Loads and parses of the text in memory measured in turn, so a busy machine weighs on both alike.
  // The floor: the same file's bytes through the web view's scheme, not parsed.
  const loads: number[] = [];
  const parses: number[] = [];
  const transfers: number[] = [];
  for (let round = 0; round < 7; round++) {
    let t = performance.now();
    await fetchDictionary();
    loads.push(performance.now() - t);
    t = performance.now();
    JSON.parse(text);
    parses.push(performance.now() - t);
    t = performance.now();
    await (await fetch(dictionaryPath)).arrayBuffer();
    transfers.push(performance.now() - t);
  }
  const load = median(loads);
  const parse = median(parses);
  const transfer = median(transfers);
  return {
    first_load_dictionary_ms: firstLoad,
    load_dictionary_median_ms: load,
    json_parse_same_text_median_ms: parse,
    fetch_bytes_only_median_ms: transfer,
    load_over_parse: load / parse,
    fetch_bytes_only_over_parse: transfer / parse,
    load_over_fetch_bytes_plus_parse: load / (transfer + parse),
  };
}

async function lookups(): Promise<Record<string, number>> {
  const rounds: number[] = [];
  for (let round = 0; round < 7; round++) {
    const t = performance.now();
    for (let i = 0; i < 10_000; i++) {
      if (!(await lookupWord(inflected[i % inflected.length]))) throw new Error(`no entry for ${inflected[i % inflected.length]}`);
    }
    rounds.push(performance.now() - t);
  }
  // The same forms without the promise around each answer, and the candidate rules alone.
  const dict = await loadDictionary();
  const sync: number[] = [];
  const rules: number[] = [];
  for (let round = 0; round < 7; round++) {
    let t = performance.now();
    for (let i = 0; i < 10_000; i++) findEntry(dict, inflected[i % inflected.length]);
    sync.push(performance.now() - t);
    t = performance.now();
    for (let i = 0; i < 10_000; i++) lemmaCandidates(inflected[i % inflected.length]);
    rules.push(performance.now() - t);
  }
  return { lookups_10000_median_ms: median(rounds), find_entry_10000_median_ms: median(sync), candidates_10000_median_ms: median(rules) };
}

const nextPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

function waitFor(found: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    if (found()) return resolve();
    const observer = new MutationObserver(() => {
      if (!found()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
}

async function doubleClickToCard(): Promise<Record<string, number>> {
  const zone = document.createElement("div");
  zone.className = "lookup-zone";
  zone.innerHTML = `<p>${inflected.map((w) => `The ${w} appear here.`).join(" ")}</p>`;
  document.body.append(zone);
  const host = document.createElement("div");
  document.body.append(host);
  createRoot(host).render(createElement(WordPopup));
  await nextPaint();
  const text = zone.querySelector("p")!.firstChild as Text;
  const times: number[] = [];
  for (let round = 0; round < 3; round++) {
    for (const word of inflected) {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
      await nextPaint();
      const at = text.data.indexOf(` ${word} `) + 1;
      const range = document.createRange();
      range.setStart(text, at);
      range.setEnd(text, at + word.length);
      const selection = getSelection()!;
      selection.removeAllRanges();
      selection.addRange(range);
      const t = performance.now();
      zone.querySelector("p")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
      await waitFor(() => document.querySelector(".lookup .lookup-sense") !== null);
      await nextPaint();
      times.push(performance.now() - t);
    }
  }
  return { dblclick_to_painted_card_median_ms: median(times), dblclick_to_painted_card_max_ms: Math.max(...times) };
}

export async function run(): Promise<Record<string, number>> {
  return { ...(await dictionaryLoad()), ...(await lookups()), ...(await doubleClickToCard()) };
}
