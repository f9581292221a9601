import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { InvokeArgs, Transport } from "../data/bridge";
import { Headless } from "../test-support/headless";
import { applyPrefs, clampZoom, defaultPrefs, loadPrefs, prefsKey, savePrefs, type DisplayPrefs } from "./prefs";

function storageWith(text: string | null) {
  return { getItem: (key: string) => (key === prefsKey ? text : null) };
}

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

const defaults = { theme: "campus", accent: "blue", font: "ebook", showPhotos: true, zoom: 1 };

describe("loadPrefs", () => {
  it.each([
    ["nothing stored", null, defaults],
    ["an empty text", "", defaults],
    ["text that is not JSON", "{theme:", defaults],
    ["JSON null", "null", defaults],
    ["a JSON array", "[1,2]", defaults],
    ["a JSON number", "7", defaults],
    ["an unknown theme and zoom 3", '{"theme":"neon","zoom":3}', { ...defaults, zoom: 2 }],
    ["zoom 0.74", '{"zoom":0.74}', { ...defaults, zoom: 0.7 }],
    ["zoom 1.26", '{"zoom":1.26}', { ...defaults, zoom: 1.3 }],
    ["zoom 0.5", '{"zoom":0.5}', { ...defaults, zoom: 0.7 }],
    ["zoom as text", '{"zoom":"1.5"}', defaults],
    ["zoom beyond a double", '{"zoom":1e400}', defaults],
    [
      "each bad field on its own, extra fields dropped",
      '{"theme":"midnight","accent":"teal","font":"serif","showPhotos":"yes","zoom":1.5,"extra":1}',
      { ...defaults, theme: "midnight", zoom: 1.5 },
    ],
    [
      "a complete valid record",
      '{"theme":"seojae","accent":"graphite","font":"sans","showPhotos":false,"zoom":0.9}',
      { theme: "seojae", accent: "graphite", font: "sans", showPhotos: false, zoom: 0.9 },
    ],
  ])("%s", (_name, stored, expected) => {
    const prefs = loadPrefs(storageWith(stored));
    expect(prefs).toEqual(expected);
    expect(Object.keys(prefs)).toEqual(["theme", "accent", "font", "showPhotos", "zoom"]);
  });

  it("falls back to the defaults when storage is refused or missing", () => {
    const refusing = {
      getItem: () => {
        throw new Error("SecurityError");
      },
    };
    expect(loadPrefs(refusing)).toEqual(defaults);
    expect(loadPrefs(null)).toEqual(defaults);
  });

  it("reads back what savePrefs stored under quarrow.prefs", () => {
    const storage = memoryStorage();
    const prefs: DisplayPrefs = { theme: "sepia", accent: "orange", font: "sans", showPhotos: false, zoom: 1.4 };
    savePrefs(prefs, storage);
    expect([...storage.items.keys()]).toEqual(["quarrow.prefs"]);
    expect(loadPrefs(storage)).toEqual(prefs);
  });

  it("ignores a storage that refuses writes", () => {
    const full = {
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    };
    expect(() => savePrefs({ ...defaultPrefs }, full)).not.toThrow();
  });
});

describe("clampZoom", () => {
  it.each([
    [0.64, 0.7],
    [1.26, 1.3],
    [5, 2],
    [-1, 0.7],
    [Infinity, 2],
    [0.7, 0.7],
    [2, 2],
    [1.2 + 0.1, 1.3],
    [1.9 + 0.1 + 0.1, 2],
    [NaN, 1],
  ])("%d gives %d", (z, expected) => {
    expect(clampZoom(z)).toBe(expected);
  });
});

describe("applyPrefs", () => {
  let core: Headless;
  const calls: { cmd: string; args: unknown; outcome: "ok" | string }[] = [];
  const saved = globalThis.__quarrowTransport;

  beforeAll(() => {
    core = new Headless();
    // Forwards to the real core and records each call with how it ended.
    const recording: Transport = {
      async invoke(cmd: string, args?: InvokeArgs) {
        try {
          const reply = await core.invoke(cmd, args);
          calls.push({ cmd, args, outcome: "ok" });
          return reply;
        } catch (e) {
          calls.push({ cmd, args, outcome: String(e) });
          throw e;
        }
      },
      listen: (event, handler) => core.listen(event, handler),
    };
    globalThis.__quarrowTransport = recording;
  });
  afterAll(async () => {
    globalThis.__quarrowTransport = saved;
    await core.dispose();
  });

  async function settledCalls() {
    await expect.poll(() => calls.length).toBe(2);
    return calls.splice(0);
  }

  it.each([
    ["campus", "light"],
    ["light", "light"],
    ["sepia", "light"],
    ["seojae", "light"],
    ["dark", "dark"],
    ["midnight", "dark"],
    ["system", null],
  ])("theme %s sets the window theme to %s", async (theme, windowTheme) => {
    const attributes: Record<string, string> = {};
    const root = { setAttribute: (name: string, value: string) => void (attributes[name] = value) };
    applyPrefs({ theme, accent: "green", font: "sans", showPhotos: true, zoom: 1.3 }, root);
    expect(attributes).toEqual({ "data-theme": theme, "data-accent": "green", "data-font": "sans" });
    expect(await settledCalls()).toEqual([
      { cmd: "window|set_theme", args: { theme: windowTheme }, outcome: "ok" },
      { cmd: "webview|set_webview_zoom", args: { value: 1.3 }, outcome: "ok" },
    ]);
  });

  it("ignores window calls that fail, even synchronously", async () => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on("unhandledRejection", onUnhandled);
    const previous = globalThis.__quarrowTransport;
    let attempts = 0;
    globalThis.__quarrowTransport = {
      invoke: () => {
        attempts++;
        throw new Error("the native core is not reachable");
      },
      listen: async () => () => {},
    };
    try {
      expect(() => applyPrefs({ ...defaultPrefs }, null)).not.toThrow();
      await new Promise((r) => setTimeout(r, 20));
      expect(attempts).toBe(2);
      expect(unhandled).toEqual([]);
    } finally {
      globalThis.__quarrowTransport = previous;
      process.off("unhandledRejection", onUnhandled);
    }
  });
});
