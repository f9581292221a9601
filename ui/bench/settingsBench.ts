// Settings and guide tab speed: each tab of the settings page and of the guide
// page, from the click on its tab button to the first frame that shows it, and
// the data tab until its backup location and snapshot list are both in.
import { createElement, useState, type ReactElement } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import "../shell/styles.css";
import "../shell/fonts.css";
import { runAutoBackup } from "../backup/autoBackup";
import { defaultPrefs } from "../common/displayPrefs";
import { GuidePage } from "../guide/GuidePage";
import { SettingsPage } from "../settings/SettingsPage";
import { median } from "./measure";

const rounds = 7;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** Resolves with the time `ready` first holds for the host, on the first frame after it. */
function shown(host: HTMLElement, ready: (host: HTMLElement) => boolean): Promise<number> {
  return new Promise((resolve) => {
    const check = () => {
      if (!ready(host)) return false;
      observer.disconnect();
      const at = performance.now();
      void nextFrame().then(() => resolve(at));
      return true;
    };
    const observer = new MutationObserver(() => void check());
    observer.observe(host, { childList: true, subtree: true, characterData: true });
    check();
  });
}

interface TabCase {
  name: string;
  button: string;
  ready: (host: HTMLElement) => boolean;
}

function buttonByText(host: HTMLElement, selector: string, text: string): HTMLButtonElement {
  const button = [...host.querySelectorAll<HTMLButtonElement>(selector)].find((b) => b.textContent === text);
  if (!button) throw new Error(`no tab button ${text}`);
  return button;
}

/** Mounts `page`, then clicks through `cases` `rounds` times; the milliseconds of each tab. */
async function timeTabs(page: ReactElement, selector: string, cases: TabCase[]): Promise<Record<string, number[]>> {
  // Each tab's click-to-frame times, and under "<name>Dom" its click-to-document times.
  const host = document.createElement("div");
  host.style.cssText = "position:absolute;left:0;top:0;width:1200px";
  document.body.append(host);
  const root = createRoot(host);
  const times: Record<string, number[]> = Object.fromEntries(cases.flatMap((c) => [[c.name, []], [`${c.name}Dom`, []]]));
  try {
    flushSync(() => root.render(page));
    await nextFrame();
    for (let round = 0; round < rounds; round++) {
      for (const tab of cases) {
        const start = performance.now();
        const painted = shown(host, tab.ready);
        buttonByText(host, selector, tab.button).click();
        const inDocument = await painted;
        times[tab.name].push(performance.now() - start);
        times[`${tab.name}Dom`].push(inDocument - start);
      }
    }
    return times;
  } finally {
    root.unmount();
    host.remove();
  }
}

/** The least a tab can be: two buttons and one line of text; the same-run floor of the click-to-frame time. */
function BareTabs() {
  const [tab, setTab] = useState("a");
  return createElement(
    "div",
    null,
    createElement("div", { className: "bare-tabs" }, ...["a", "b"].map((id) => createElement("button", { key: id, onClick: () => setTab(id) }, id))),
    createElement("p", { className: `bare-${tab}` }, tab),
  );
}

const has = (selector: string) => (host: HTMLElement) => host.querySelector(selector) !== null;
const guideTab = (text: string) => (host: HTMLElement) => host.querySelector(".guide-tabs:not(.small) .guide-tab.on")?.textContent === text;

export async function run(): Promise<Record<string, number>> {
  // Today's snapshot, so the data tab lists one.
  await runAutoBackup(true);
  const settings = await timeTabs(createElement(SettingsPage, { prefs: { ...defaultPrefs }, onChange() {} }), ".settings-tabs button", [
    { name: "settingsAi", button: "AI", ready: has(".ai-settings .provider-pick") },
    { name: "settingsData", button: "데이터", ready: has(".backup-path") },
    { name: "settingsDisplay", button: "화면", ready: has(".display-tab .theme-card") },
  ]);
  // The data tab again, until its location and its list are both shown.
  const data = await timeTabs(createElement(SettingsPage, { prefs: { ...defaultPrefs }, onChange() {} }), ".settings-tabs button", [
    { name: "settingsDataWithList", button: "데이터", ready: (h) => has(".backup-path")(h) && has(".backup-row")(h) },
    { name: "back", button: "화면", ready: has(".display-tab") },
  ]);
  const guideTabs = ["점수 해석", "영역별 대비", "시험 당일", "접수·비용", "추천 자료", "앱 사용법", "소개"];
  const guide = await timeTabs(
    createElement(GuidePage, { showPhotos: true }),
    ".guide-tabs:not(.small) .guide-tab",
    guideTabs.map((text, i) => ({ name: `guide${i}`, button: text, ready: guideTab(text) })),
  );
  const floor = await timeTabs(createElement(BareTabs), ".bare-tabs button", [
    { name: "bareB", button: "b", ready: has(".bare-b") },
    { name: "bareA", button: "a", ready: has(".bare-a") },
  ]);
  const all = { ...settings, settingsDataWithList: data.settingsDataWithList, settingsDataWithListDom: data.settingsDataWithListDom, ...guide };
  const result: Record<string, number> = {};
  for (const [name, values] of Object.entries(all)) {
    result[`${name}MedianMs`] = Math.round(median(values) * 10) / 10;
    if (!name.endsWith("Dom")) result[`${name}MaxMs`] = Math.round(Math.max(...values) * 10) / 10;
  }
  const tabMax = Object.entries(all)
    .filter(([name]) => !name.startsWith("settingsDataWithList") && !name.endsWith("Dom"))
    .map(([, values]) => Math.max(...values));
  result.bareTabFloorMedianMs = Math.round(median([...floor.bareA, ...floor.bareB]) * 10) / 10;
  result.bareTabFloorDomMedianMs = Math.round(median([...floor.bareADom, ...floor.bareBDom]) * 10) / 10;
  result.slowestTabMs = Math.round(Math.max(...tabMax) * 10) / 10;
  result.tabLimitMs = 100;
  result.dataTabLimitMs = 150;
  return result;
}
