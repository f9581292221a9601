// The built page in headless Chromium, served on 127.0.0.1 with the same
// content security policy as the window, its `invoke` routed to a real
// quarrow-headless child.
import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import type { AddressInfo } from "node:net";
import { chromium, type Browser, type Locator, type Page } from "playwright-core";
import { expect } from "vitest";
import { Headless, type HeadlessOptions } from "../test-support/headless";

export const builtPage = resolve(process.env.QUARROW_UI_DIR ?? resolve(__dirname, "../../build/ui"));
export const contentSecurityPolicy =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "media-src 'self' blob:; font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".webp": "image/webp",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".mp3": "audio/mpeg",
  ".txt": "text/plain; charset=utf-8",
};

export async function servePage(root: string = builtPage): Promise<{ server: Server; origin: string }> {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const path = url.pathname === "/" ? "/index.html" : url.pathname;
    const file = normalize(join(root, decodeURIComponent(path)));
    if (!file.startsWith(root)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, {
        "content-type": contentTypes[extname(file)] ?? "application/octet-stream",
        "content-security-policy": contentSecurityPolicy,
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address() as AddressInfo;
  return { server, origin: `http://127.0.0.1:${port}` };
}

export interface AppSession {
  browser: Browser;
  page: Page;
  core: Headless;
  origin: string;
  consoleErrors: string[];
  close(): Promise<void>;
}

export interface BrowserOptions {
  /** A WAV file that Chromium's fake microphone plays, the media permission granted without asking. */
  fakeMicrophone?: string;
}

function microphoneArgs(wav: string | undefined): string[] {
  if (!wav) return [];
  return ["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream", `--use-file-for-fake-audio-capture=${wav}`];
}

export async function launchBrowser(options: BrowserOptions = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [
      ...microphoneArgs(options.fakeMicrophone),
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/** Keeps the start-up step from adding the sample sets to a test's library. */
async function markSamplesInstalled(core: Headless): Promise<void> {
  const db = (await core.invoke("sql|load", { db: "sqlite:vrno.db" })) as string;
  await core.invoke("sql|execute", {
    db,
    query: "INSERT OR IGNORE INTO app_setting (key, value) VALUES ('samples_installed', '2')",
    values: [],
  });
}

/** Opens the page with a fresh core; `setup` may prepare the core before the page loads. */
export async function openApp(
  options: HeadlessOptions & BrowserOptions & {
    path?: string;
    /** A built page other than the application's (test-only pages). */
    pageDir?: string;
    setup?: (core: Headless) => Promise<void>;
    viewport?: { width: number; height: number };
    /** The browser's time zone (an IANA name); the machine's otherwise. */
    timezoneId?: string;
    /** Let the page install the built-in sample sets at start; otherwise they count as installed. */
    samples?: boolean;
    /** Runs on the page before it loads (routes, listeners). */
    beforeLoad?: (page: Page) => Promise<void>;
  } = {},
): Promise<AppSession> {
  const core = new Headless(options);
  if (options.setup) await options.setup(core);
  if (!options.samples) await markSamplesInstalled(core);
  const { server, origin } = await servePage(options.pageDir);
  const browser = await launchBrowser(options);
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1440, height: 920 },
    ...(options.timezoneId ? { timezoneId: options.timezoneId } : {}),
  });
  const page = await context.newPage();
  const consoleErrors: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "error") consoleErrors.push(m.text());
  });
  page.on("pageerror", (e) => consoleErrors.push(String(e)));
  await page.exposeBinding("__quarrowCall", async (_src, cmd: string, args: unknown, bytes: string | null) => {
    try {
      const body = bytes !== null ? new Uint8Array(Buffer.from(bytes, "base64")) : (args as Record<string, unknown>);
      const result = await core.invoke(cmd, body);
      if (result instanceof ArrayBuffer) return { bytes: Buffer.from(result).toString("base64") };
      return { ok: result ?? null };
    } catch (e) {
      return { err: e instanceof Error ? e.message : String(e) };
    }
  });
  await page.addInitScript(() => {
    type Reply = { ok?: unknown; err?: string; bytes?: string };
    const call = (globalThis as unknown as { __quarrowCall: (c: string, a: unknown, b: string | null) => Promise<Reply> }).__quarrowCall;
    const toBase64 = (u: Uint8Array) => {
      let s = "";
      for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000));
      return btoa(s);
    };
    const listeners = new Map<string, Set<(p: unknown) => void>>();
    (globalThis as unknown as { __quarrowDeliver: (e: string, p: unknown) => void }).__quarrowDeliver = (e, p) => {
      for (const h of listeners.get(e) ?? []) h(p);
    };
    (globalThis as unknown as { __quarrowTransport: unknown }).__quarrowTransport = {
      async invoke(cmd: string, args?: unknown) {
        let bytes: string | null = null;
        if (args instanceof Uint8Array) bytes = toBase64(args);
        else if (args instanceof ArrayBuffer) bytes = toBase64(new Uint8Array(args));
        const reply = await call(cmd, bytes === null ? (args ?? {}) : null, bytes);
        if (reply.err !== undefined) throw new Error(reply.err);
        if (reply.bytes !== undefined) {
          const bin = atob(reply.bytes);
          const out = new Uint8Array(bin.length);
          for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
          return out.buffer;
        }
        return reply.ok;
      },
      async listen(event: string, handler: (p: unknown) => void) {
        let set = listeners.get(event);
        if (!set) listeners.set(event, (set = new Set()));
        set.add(handler);
        return () => set!.delete(handler);
      },
    };
  });
  // Events from the core reach the page's listeners.
  for (const event of ["open-set-files", "updater-download"]) {
    await core.listen(event, (payload) => {
      void page.evaluate(([e, p]) => (globalThis as any).__quarrowDeliver(e, p), [event, payload] as const);
    });
  }
  if (options.beforeLoad) await options.beforeLoad(page);
  await page.goto(origin + (options.path ?? "/index.html"));
  return {
    browser,
    page,
    core,
    origin,
    consoleErrors,
    async close() {
      await browser.close();
      server.close();
      await core.dispose();
    },
  };
}

/**
 * Records every command the page sends from its next load on in `__calls`, and
 * in `__answered` once the core has answered it (or refused it); the calls still reach the core.
 */
export async function recordCalls(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const g = globalThis as any;
    const inner = g.__quarrowTransport;
    g.__calls = [];
    g.__answered = [];
    g.__quarrowTransport = {
      invoke(cmd: string, args?: unknown) {
        g.__calls.push({ cmd, args });
        const reply = inner.invoke(cmd, args);
        const answered = () => g.__answered.push({ cmd, args });
        reply.then(answered, answered);
        return reply;
      },
      listen: (event: string, handler: (p: unknown) => void) => inner.listen(event, handler),
    };
  });
}

/** How many `cmd` commands (with `value` among their SQL values, when given) the core has answered, as `recordCalls` records them. */
export function answeredCalls(page: Page, cmd: string, value?: string): Promise<number> {
  return page.evaluate(
    ([name, wanted]) =>
      ((globalThis as any).__answered as { cmd: string; args: any }[]).filter(
        (c) => c.cmd === name && (wanted === undefined || (c.args?.values ?? []).includes(wanted)),
      ).length,
    [cmd, value] as const,
  );
}

/** Resolves once `field` is shown and holds the keyboard focus: keys pressed from then on reach it. */
export async function untilFocused(field: Locator): Promise<void> {
  await field.waitFor();
  await expect.poll(() => field.evaluate((element) => element === document.activeElement)).toBe(true);
}

/** Resolves once the page has drawn two frames from now: what it had to do by then is on screen. */
export async function nextFrames(page: Page): Promise<void> {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

/** Runs `work` with the page's CPU slowed `rate` times, as on a slow or busy machine. */
export async function withSlowCpu<T>(page: Page, rate: number, work: () => Promise<T>): Promise<T> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate });
  try {
    return await work();
  } finally {
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    await cdp.detach();
  }
}
