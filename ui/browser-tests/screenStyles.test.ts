// Screens load on demand, each with its own stylesheets. A fresh page that opens
// one screen first must already draw that screen's widgets styled: a style that
// arrives only with another screen's stylesheet fails here. With
// QUARROW_SCREENSHOTS set to a folder, each screen is also saved there.
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openApp, type AppSession } from "./harness";

let session: AppSession | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
});

/** A computed style to find on the screen: `accent` stands for the theme's accent colour. */
interface StyleCheck {
  selector: string;
  property: string;
  value: string | "accent";
}

interface ScreenCase {
  screen: string;
  open: (page: Page) => Promise<void>;
  checks: StyleCheck[];
}

const sidebar = (label: string) => async (page: Page) => {
  await page.locator(".sidebar").getByRole("button", { name: label, exact: true }).click();
};

const settingsTab = (tab: string) => async (page: Page) => {
  await sidebar("설정")(page);
  await page.locator(".settings-tabs").getByRole("tab", { name: tab }).click();
};

const chosenTab = (row: string): StyleCheck => ({ selector: `${row} [aria-selected="true"]`, property: "background-color", value: "accent" });

const cases: ScreenCase[] = [
  {
    screen: "settings, display tab",
    open: sidebar("설정"),
    checks: [
      chosenTab(".settings-tabs"),
      { selector: ".settings-tabs button:not(.on)", property: "border-left-style", value: "solid" },
      { selector: ".settings-section .segmented button.on", property: "background-color", value: "accent" },
      { selector: ".settings-section .hint", property: "cursor", value: "help" },
    ],
  },
  {
    screen: "settings, AI tab",
    open: settingsTab("AI"),
    checks: [
      chosenTab(".settings-tabs"),
      { selector: ".segmented.small button.on", property: "background-color", value: "accent" },
      { selector: ".segmented.small button", property: "font-size", value: "12px" },
    ],
  },
  {
    screen: "settings, data tab",
    open: settingsTab("데이터"),
    checks: [
      chosenTab(".settings-tabs"),
      { selector: ".warning", property: "color", value: "rgb(178, 80, 0)" },
    ],
  },
  {
    screen: "set writer",
    open: sidebar("세트 만들기"),
    checks: [chosenTab(".writer-tabs"), { selector: ".writer-form .switch", property: "cursor", value: "pointer" }],
  },
  {
    screen: "records",
    open: sidebar("학습 기록"),
    checks: [{ selector: ".records-tab.on", property: "border-bottom-color", value: "accent" }],
  },
  {
    screen: "guide",
    open: async (page) => {
      await sidebar("TOEFL 가이드")(page);
      await page.locator(".guide-tab", { hasText: "점수 해석" }).click();
    },
    checks: [
      { selector: ".guide-tab.on", property: "background-color", value: "accent" },
      { selector: ".band-meanings .pill", property: "border-radius", value: "999px" },
    ],
  },
  {
    screen: "import",
    open: sidebar("세트 파일 열기"),
    checks: [{ selector: ".import-page .accent-row", property: "display", value: "flex" }],
  },
];

/** The accent colour as the browser computes it for a background. */
async function accentColour(page: Page): Promise<string> {
  return page.evaluate(() => {
    const probe = document.createElement("span");
    probe.style.background = "var(--accent)";
    document.body.append(probe);
    const colour = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return colour;
  });
}

describe("each screen's styles load with it", () => {
  it.each(cases)("$screen opened first draws its widgets styled", async ({ screen, open, checks }) => {
    session = await openApp({ viewport: { width: 1280, height: 800 } });
    const { page } = session;
    await page.locator(".home").waitFor();
    await open(page);
    const accent = await accentColour(page);
    for (const check of checks) {
      const element = page.locator(check.selector).first();
      await element.waitFor();
      const expected = check.value === "accent" ? accent : check.value;
      await expect
        .poll(() => element.evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), check.property))
        .toBe(expected);
    }
    const folder = process.env.QUARROW_SCREENSHOTS;
    if (folder) await page.screenshot({ path: join(folder, `first-${screen.toLowerCase().replace(/[^a-z]+/g, "-")}.png`) });
  });
});
