// The trend brief: what the exam maker's official pages say about the test
// right now, summarised by the writer's AI and handed to every writing prompt.
// It is fetched at most once a week; any failure keeps the brief already stored.
import { aiComplete } from "../../ai/client";
import type { AiSettings } from "../../ai/settings";
import { pageStorage } from "../../common/pageStorage";
import { localStorageKeys } from "../../data/keys";
import { fetchPage } from "../../data/webSources";
import { isPlainObject } from "../../model/set";
import { officialExamPage, officialLinks, prepLinks } from "../../common/examLinks";
import { parseAiJson } from "../aiJson";
import { formatSection } from "../examFormat";
import { isCancellation, stopIfCancelled } from "./jobHelpers";

export interface TrendBrief {
  checkedAt: string;
  summary: string;
  trends: string[];
  changes: string[];
  mismatch: string[];
  sources: string[];
}

export interface TrendJob {
  job: string;
  signal: AbortSignal;
}

/** The exam maker's site address, under which the official pages lie. */
export const examMakerSiteAddress = new URL(officialExamPage.url).origin;

const weekMs = 604_800_000;
const pageTextLimit = 9_000;
const listLimit = 8;

/**
 * The guide's official and preparation pages on the exam maker's TOEFL site,
 * each once, moved onto `site` (the exam maker's address unless given).
 */
export function officialPages(site: string = examMakerSiteAddress): string[] {
  const prefix = `${examMakerSiteAddress}/toefl`;
  const urls = [...officialLinks, ...prepLinks].map((link) => link.url).filter((url) => url.startsWith(prefix));
  return [...new Set(urls.map((url) => site + url.slice(examMakerSiteAddress.length)))];
}

const removedElements = "script,style,noscript,template,svg,nav,footer,aside,iframe,button,form,header";
const blockElements = new Set(["P", "DIV", "SECTION", "ARTICLE", "MAIN", "H1", "H2", "H3", "H4", "H5", "H6", "LI", "TR", "TABLE", "BLOCKQUOTE", "DD", "DT"]);
const cellElements = new Set(["TD", "TH"]);
const textNode = 3;
const elementNode = 1;

function renderNode(node: Node, out: string[]): void {
  if (node.nodeType === textNode) {
    out.push((node.textContent ?? "").replace(/\s+/g, " "));
    return;
  }
  if (node.nodeType !== elementNode) return;
  const name = (node as Element).tagName.toUpperCase();
  if (name === "BR") {
    out.push("\n");
    return;
  }
  const block = blockElements.has(name);
  if (block) out.push("\n\n");
  if (cellElements.has(name)) out.push("  ");
  for (const child of Array.from(node.childNodes)) renderNode(child, out);
  if (block) out.push("\n\n");
}

function renderText(root: Node): string {
  const out: string[] = [];
  renderNode(root, out);
  return out
    .join("")
    .replace(/[ \t]{2,}/g, " ")
    .replace(/[ \t]*\n[ \t]*/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

/**
 * The readable text of an HTML page. The page is parsed into a detached
 * document that is never shown, so nothing in it runs or loads.
 */
export function pageToText(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const element of Array.from(doc.querySelectorAll(removedElements))) element.remove();
  const main = doc.querySelector("main, article, [role=main]");
  const mainText = main ? renderText(main) : "";
  if (main && mainText.length >= 200) return mainText;
  return doc.body ? renderText(doc.body) : mainText;
}

/** One official page as plain text, at most 9,000 characters; any failure gives "". */
export async function fetchOfficialPage(url: string): Promise<string> {
  try {
    const page = await fetchPage(url);
    const text = page.kind === "html" ? pageToText(page.text) : page.text;
    return text.replace(/\s+/g, " ").trim().slice(0, pageTextLimit);
  } catch {
    return "";
  }
}

/** The stored brief, or null when there is none or it cannot be read. */
export function loadTrendBrief(storage: Pick<Storage, "getItem"> | null = pageStorage()): TrendBrief | null {
  try {
    const text = storage?.getItem(localStorageKeys.trend);
    if (typeof text !== "string") return null;
    const value: unknown = JSON.parse(text);
    if (!isPlainObject(value) || typeof value.checkedAt !== "string" || typeof value.summary !== "string") return null;
    return {
      checkedAt: value.checkedAt,
      summary: value.summary,
      trends: lines(value.trends),
      changes: lines(value.changes),
      mismatch: lines(value.mismatch),
      sources: lines(value.sources),
    };
  } catch {
    return null;
  }
}

function storeTrendBrief(brief: TrendBrief): void {
  try {
    pageStorage()?.setItem(localStorageKeys.trend, JSON.stringify(brief));
  } catch {
    // The brief is used for this run all the same.
  }
}

function lines(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((v): v is string => typeof v === "string")
    .map((v) => v.trim())
    .filter((v) => v !== "")
    .slice(0, listLimit);
}

export function normalizeTrendBrief(reply: unknown, sources: readonly string[], checkedAt: string): TrendBrief | null {
  if (!isPlainObject(reply)) return null;
  const summary = typeof reply.summary === "string" ? reply.summary.trim() : "";
  if (summary === "") return null;
  return { checkedAt, summary, trends: lines(reply.trends), changes: lines(reply.changes), mismatch: lines(reply.mismatch), sources: [...sources] };
}

export const trendSystem =
  "You monitor the official ETS pages of the TOEFL iBT for an item-writing app. You report only what the fetched pages actually say; when they say nothing about the test's format or direction, you say so and leave the lists empty. You never guess, and you write the brief in Korean. Reply with one JSON object only, no Markdown fences.";

export function trendPrompt(pages: readonly { url: string; text: string }[]): string {
  return [
    "Below are today's fetches of the official ETS pages, as plain text, followed by the format this app has built in.",
    "Write the brief an item writer needs before writing a new practice set:",
    '- "summary": two or three Korean sentences on the test\'s current format and direction as the pages state it.',
    '- "trends": tendencies a writer should follow (task types, topics, difficulty, scoring), each one line, only if the pages state them.',
    '- "changes": announced changes to the test format, timing or scoring, only if announced on these pages.',
    '- "mismatch": each point where the app\'s built-in format below no longer matches what the pages announce; empty when they agree or the pages are silent.',
    "",
    ...pages.map((page) => `## ${page.url}\n${page.text || "(불러오지 못함)"}`),
    "",
    "# The app's built-in format",
    formatSection(),
    "",
    "# Reply format",
    '{"summary": string, "trends": [string], "changes": [string], "mismatch": [string]}',
  ].join("\n");
}

function isFresh(brief: TrendBrief, now: number): boolean {
  const checked = Date.parse(brief.checkedAt);
  return Number.isFinite(checked) && now - checked < weekMs;
}

/**
 * The brief to write with: the stored one while it is younger than a week
 * (unless forced), else a new one from today's pages. Never fails except on a
 * cancellation: a failed refresh gives the stored brief, stale or null.
 */
export async function refreshTrendBrief(
  settings: AiSettings,
  force: boolean,
  job: TrendJob,
  pages: readonly string[] = officialPages(),
): Promise<TrendBrief | null> {
  const cached = loadTrendBrief();
  if (!force && cached && isFresh(cached, Date.now())) return cached;
  const texts = await Promise.all(pages.map(async (url) => ({ url, text: await fetchOfficialPage(url) })));
  const read = texts.filter((page) => page.text !== "");
  if (read.length === 0) return cached;
  try {
    stopIfCancelled(job.signal);
    const reply = await aiComplete(settings, trendSystem, trendPrompt(texts), { job: job.job });
    stopIfCancelled(job.signal);
    const brief = normalizeTrendBrief(parseAiJson(reply.text), read.map((page) => page.url), new Date().toISOString());
    if (!brief) return cached;
    storeTrendBrief(brief);
    return brief;
  } catch (error) {
    if (isCancellation(error) || job.signal.aborted) throw error;
    return cached;
  }
}

/** The brief's lines for the writing prompt; the mismatch list is not for the writer. */
export function trendSection(brief: TrendBrief | null): string[] {
  if (!brief) return [];
  const out = [
    "",
    `# 최신 출제 동향 (ETS 공식 사이트 ${brief.checkedAt.slice(0, 10)} 확인)`,
    "Follow this brief from the official ETS pages; where it conflicts with the task formats above, keep the formats and follow the brief's direction and topics.",
    brief.summary,
    ...brief.trends.map((trend) => `- ${trend}`),
  ];
  if (brief.changes.length > 0) out.push("Announced changes:", ...brief.changes.map((change) => `- ${change}`));
  return out;
}
