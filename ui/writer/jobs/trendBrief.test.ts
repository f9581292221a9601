// The trend brief against the real core: pages from a loopback site under its
// robots.txt, the summary from a stand-in writer tool.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installHeadless, type Headless } from "../../test-support/headless";
import { MemoryStorage, NodeDomParser } from "../../test-support/pageGlobals";
import { WriterStandins, crossCheckedSettings } from "../../test-support/writerStandins/writerStandins";
import { localStorageKeys } from "../../data/keys";
import { loadTrendBrief, officialPages, pageToText, refreshTrendBrief, trendPrompt, trendSection, type TrendBrief } from "./trendBrief";

const dayMs = 86_400_000;
const storage = new MemoryStorage();
let tools: WriterStandins;
let core: Headless;
let server: Server;
let site = "";
let failing = false;
const hits: string[] = [];

const pageBodies: Record<string, string> = {
  "/toefl.html": "<html><body><header>Menu</header><main><h1>TOEFL iBT</h1><p>The test now has adaptive Reading and Listening.</p></main></body></html>",
  "/toefl/test-takers/ibt/about/content.html": "<html><body><article><p>Build a Sentence is part of Writing.</p></article><footer>Legal</footer></body></html>",
  "/toefl/test-takers/ibt/about/content/reading.html": "<html><body><p>Complete the Words<br>opens the Reading section.</p></body></html>",
};

beforeAll(async () => {
  vi.stubGlobal("DOMParser", NodeDomParser);
  vi.stubGlobal("localStorage", storage);
  server = createServer((request, response) => {
    hits.push(request.url ?? "");
    const body = pageBodies[request.url ?? ""];
    if (request.url === "/robots.txt") {
      response.writeHead(200, { "content-type": "text/plain" });
      response.end("User-agent: *\nDisallow: /private/\n");
    } else if (body !== undefined && !failing) {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      response.end(body);
    } else {
      response.writeHead(failing ? 500 : 404);
      response.end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  site = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  tools = new WriterStandins();
  core = installHeadless({ env: tools.env });
});

afterAll(async () => {
  vi.unstubAllGlobals();
  await core.dispose();
  tools.dispose();
  await new Promise<void>((resolve) => server.close(() => resolve()));
});

beforeEach(() => {
  storage.clear();
  hits.length = 0;
  failing = false;
  tools.reset();
});

const job = () => ({ job: `job-trend-${Math.random().toString(36).slice(2)}`, signal: new AbortController().signal });

function storedBrief(ageDays: number): TrendBrief {
  const brief: TrendBrief = {
    checkedAt: new Date(Date.now() - ageDays * dayMs).toISOString(),
    summary: "예전 요약",
    trends: ["예전 경향"],
    changes: [],
    mismatch: [],
    sources: [],
  };
  storage.setItem(localStorageKeys.trend, JSON.stringify(brief));
  return brief;
}

describe("pageToText", () => {
  it.each([
    ["drops navigation and scripts and keeps blocks apart", "<body><nav>Skip</nav><script>x()</script><h2>Title</h2><p>One   two</p><p>Three</p></body>", "Title\n\nOne two\n\nThree"],
    ["breaks lines at br and puts two spaces before cells", "<body><p>a<br>b</p><table><tr><td>x</td><td>y</td></tr></table></body>", "a\nb\n\nx y"],
    ["falls back to the body when the main part is short", "<body><p>Outside</p><main>Short</main></body>", "Outside\n\nShort"],
    ["keeps only the main part when it is long enough", `<body><p>Outside</p><main><p>${"word ".repeat(60)}</p></main></body>`, "word ".repeat(60).trim()],
  ])("%s", (_name, body, text) => {
    expect(pageToText(`<!doctype html><html><head><title>t</title></head>${body}</html>`)).toBe(text);
  });
});

describe("officialPages", () => {
  it("takes the guide's pages on the exam maker's TOEFL site, moved onto the given site", () => {
    const pages = officialPages(site);
    expect(pages).toContain(`${site}/toefl.html`);
    expect(pages).toContain(`${site}/toefl/test-takers/ibt/about/content/reading.html`);
    expect(pages.every((url) => url.startsWith(`${site}/toefl`))).toBe(true);
    expect(new Set(pages).size).toBe(pages.length);
    expect(officialPages().every((url) => url.startsWith("https://"))).toBe(true);
  });
});

describe("refreshTrendBrief", () => {
  it("fetches the pages under robots.txt, asks the writer's AI once and stores the brief", async () => {
    const before = Date.now();
    const brief = await refreshTrendBrief(crossCheckedSettings(), false, job(), officialPages(site));
    expect(brief?.summary).toBe("공식 페이지는 2026년 개편 형식을 그대로 안내합니다.");
    expect(brief?.sources.sort()).toEqual(Object.keys(pageBodies).map((p) => site + p).sort());
    expect(Date.parse(brief!.checkedAt)).toBeGreaterThanOrEqual(before - 1000);
    expect(loadTrendBrief()).toEqual(brief);
    expect(hits).toContain("/robots.txt");
    const asks = tools.asks();
    expect(asks.map((a) => [a.tool, a.role])).toEqual([["claude", "trend"]]);
    expect(asks[0].prompt).toContain("The test now has adaptive Reading and Listening.");
    expect(asks[0].prompt).not.toContain("Legal");
    expect(asks[0].prompt).toContain("(불러오지 못함)");
  });

  it("reuses a brief fetched 6 days ago without fetching anything", async () => {
    const old = storedBrief(6);
    expect(await refreshTrendBrief(crossCheckedSettings(), false, job(), officialPages(site))).toEqual(old);
    expect(hits).toEqual([]);
    expect(tools.asks()).toEqual([]);
  });

  it("refreshes a brief fetched 8 days ago", async () => {
    const old = storedBrief(8);
    const brief = await refreshTrendBrief(crossCheckedSettings(), false, job(), officialPages(site));
    expect(brief?.summary).not.toBe(old.summary);
    expect(loadTrendBrief()?.checkedAt).toBe(brief?.checkedAt);
  });

  it("keeps the 8-day-old brief when every page fails, and asks nothing", async () => {
    const old = storedBrief(8);
    failing = true;
    expect(await refreshTrendBrief(crossCheckedSettings(), false, job(), officialPages(site))).toEqual(old);
    expect(tools.asks()).toEqual([]);
  });

  it("keeps the stored brief when the reply cannot be read", async () => {
    const old = storedBrief(8);
    tools.setPlans([{ id: "garbage", role: "trend", action: "garbage" }]);
    expect(await refreshTrendBrief(crossCheckedSettings(), true, job(), [`${site}/toefl.html`])).toEqual(old);
  });
});

describe("trend lines", () => {
  it("gives the writer the summary, trends and changes but not the mismatch list", () => {
    const lines = trendSection({ ...storedBrief(1), checkedAt: "2026-03-02T10:00:00.000Z", changes: ["새 과제"], mismatch: ["다름"] });
    expect(lines[1]).toBe("# 최신 출제 동향 (ETS 공식 사이트 2026-03-02 확인)");
    expect(lines).toContain("- 예전 경향");
    expect(lines.slice(-2)).toEqual(["Announced changes:", "- 새 과제"]);
    expect(lines.join("\n")).not.toContain("다름");
    expect(trendSection(null)).toEqual([]);
    expect(trendPrompt([{ url: "u", text: "" }])).toContain("## u\n(불러오지 못함)");
  });
});
