import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { GeminiServer } from "../test-support/geminiServer";
import { installHeadless, type Headless } from "../test-support/headless";
import { PrivateKeyring } from "../test-support/keyring";
import { geminiKeyStatus, listGeminiModels, saveGeminiKey } from "./client";
import {
  compareGeminiModels,
  loadModelCatalog,
  refreshModelCatalog,
  saveModelCatalog,
  splitGeminiModels,
  storeGeminiModels,
  storeModelList,
} from "./modelCatalog";
import { connectionReport, isStaleModel, modelSuggestions } from "./aiSettingsTexts";
import { defaultAiSettings } from "./settings";
import { StandinTools } from "./standins";

/** The page's local storage and window events, as far as the catalogue uses them. */
class MemoryStorage {
  items = new Map<string, string>();
  failWrites = false;
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new Error("quota");
    this.items.set(key, value);
  }
}

const storage = new MemoryStorage();
let events = 0;
const g = globalThis as any;
g.localStorage = storage;
g.window = new EventTarget();
g.window.addEventListener("quarrow:models", () => events++);

const storedText = (text: string | null) => ({ getItem: () => text });

beforeEach(() => {
  storage.items.clear();
  storage.failWrites = false;
  events = 0;
});

describe("compareGeminiModels and splitGeminiModels", () => {
  it("orders by version, then pro before flash before the rest, otherwise as given", () => {
    const ids = ["gemini-3.1-flash", "gemini-x", "gemini-3.8-lite", "gemini-3.8-flash", "gemini-3.8-pro", "gemini-2-flash", "gemini-3.8-zeta"];
    expect([...ids].sort(compareGeminiModels)).toEqual([
      "gemini-3.8-pro",
      "gemini-3.8-flash",
      "gemini-3.8-lite",
      "gemini-3.8-zeta",
      "gemini-3.1-flash",
      "gemini-2-flash",
      "gemini-x",
    ]);
  });

  it("keeps gemini- ids only and sorts tts and speech apart", () => {
    const split = splitGeminiModels([
      "text-embedding-004",
      "gemini-embedding-001",
      "gemini-3.1-flash-TTS",
      "Gemini-3.8-flash",
      "gemini-3.8-flash-image",
      "gemini-3.8-live",
      "gemini-3.8-native-audio",
      "gemini-3.8-flash-tts",
      "models/gemini-3.8-pro",
      "gemini-3.8-pro",
    ]);
    expect(split).toEqual({ speech: ["gemini-3.8-pro", "Gemini-3.8-flash"], tts: ["gemini-3.8-flash-tts", "gemini-3.1-flash-TTS"] });
  });
});

describe("loadModelCatalog", () => {
  it.each([
    ["nothing stored", null, { lists: {}, checkedAt: 0 }],
    ["broken JSON", "{", { lists: {}, checkedAt: 0 }],
    ["an array", "[]", { lists: {}, checkedAt: 0 }],
    [
      "a whole catalogue",
      '{"lists":{"codex-cli":["a","b"]},"gemini":{"speech":["s"],"tts":[]},"checkedAt":5}',
      { lists: { "codex-cli": ["a", "b"] }, gemini: { speech: ["s"], tts: [] }, checkedAt: 5 },
    ],
    [
      "damaged members, each dropped on its own",
      '{"lists":{"codex-cli":"abc","antigravity-cli":["a",3],"claude-cli":["ok"]},"gemini":{"speech":["s"]},"checkedAt":"5"}',
      { lists: { "claude-cli": ["ok"] }, checkedAt: 0 },
    ],
    ["lists of the wrong kind, a gemini list in place of a split", '{"lists":[["a"]],"gemini":["g"],"checkedAt":1e999}', { lists: {}, checkedAt: 0 }],
  ])("%s", (_name, text, expected) => {
    expect(loadModelCatalog(storedText(text))).toEqual(expected);
  });

  it("reads as empty when the storage refuses", () => {
    expect(loadModelCatalog({ getItem: () => { throw new Error("denied"); } })).toEqual({ lists: {}, checkedAt: 0 });
  });
});

describe("storing lists", () => {
  it("replaces one provider's list, ignores an empty one, and fires the event each write", () => {
    storeModelList("codex-cli", ["a"]);
    storeModelList("antigravity-cli", ["g"]);
    storeModelList("codex-cli", []);
    storeModelList("codex-cli", ["b", "c"]);
    expect(loadModelCatalog().lists).toEqual({ "codex-cli": ["b", "c"], "antigravity-cli": ["g"] });
    expect(events).toBe(3);
  });

  it("stores a Gemini split only when it holds something", () => {
    expect(storeGeminiModels(["text-embedding-004", "gemini-3.8-live"])).toEqual({ speech: [], tts: [] });
    expect(loadModelCatalog().gemini).toBeUndefined();
    storeGeminiModels(["gemini-3.8-flash-tts"]);
    expect(loadModelCatalog().gemini).toEqual({ speech: [], tts: ["gemini-3.8-flash-tts"] });
  });

  it("fires the event even when the write fails", () => {
    storage.failWrites = true;
    saveModelCatalog({ lists: { "codex-cli": ["a"] }, checkedAt: 1 });
    expect(events).toBe(1);
    expect(loadModelCatalog()).toEqual({ lists: {}, checkedAt: 0 });
  });
});

describe("the screen's model rules", () => {
  it.each([
    ["listed models and a current one among them", ["a", "b"], ["x"], "b", ["a", "b"]],
    ["the built-in ones without a list, plus the current one", undefined, ["x", "y"], " z ", ["x", "y", "z"]],
    ["an empty current model adds nothing", [], ["x", "x"], "", ["x"]],
  ])("suggestions: %s", (_name, listed, builtin, current, expected) => {
    expect(modelSuggestions(listed, builtin, current)).toEqual(expected);
  });

  it.each([
    [["a"], "b", true],
    [["a"], " a ", false],
    [["a"], "  ", false],
    [undefined, "b", false],
  ])("stale: list %j, model %j → %s", (listed, model, expected) => {
    expect(isStaleModel(listed, model)).toBe(expected);
  });

  it("reports at most 40 characters of the reply, trimmed, without splitting a character", () => {
    expect(connectionReport("m1", "  OK \n")).toBe('연결 성공 · m1 응답: "OK"');
    const long = "😀".repeat(10) + "x".repeat(50);
    expect(connectionReport("m", long)).toBe(`연결 성공 · m 응답: "${"😀".repeat(10)}${"x".repeat(30)}"`);
  });
});

describe("refreshModelCatalog through the core", () => {
  let tools: StandinTools;
  let core: Headless;

  beforeAll(() => {
    tools = new StandinTools();
    core = installHeadless({ env: tools.env });
  });

  afterAll(async () => {
    await core.dispose();
    tools.dispose();
  });

  it("refreshes what answers, keeps what fails, and writes a fresh catalogue over a broken one", async () => {
    storage.items.set("quarrow.models", "{broken");
    tools.set("agy", "models.out", "gemini-3.8-flash-high\tfast\ngemini-3.1-pro-high\tdeep\n");
    tools.set("codex", "debug.out", '{"models":[{"slug":"gpt-new"}]}');
    const before = Date.now();
    const first = await refreshModelCatalog(defaultAiSettings());
    expect(first.lists).toEqual({ "codex-cli": ["gpt-new"], "antigravity-cli": ["gemini-3.8-flash-high", "gemini-3.1-pro-high"] });
    expect(first.checkedAt).toBeGreaterThanOrEqual(before);
    expect(loadModelCatalog()).toEqual(first);

    // Codex now fails and agy reports a new list: the old Codex list stays.
    tools.set("codex", "code", "1");
    tools.set("codex", "debug.out", "");
    tools.set("agy", "models.out", "gemini-4-flash\tnew\n");
    const second = await refreshModelCatalog({ ...defaultAiSettings(), provider: "claude-cli" });
    expect(second.lists).toEqual({ "codex-cli": ["gpt-new"], "antigravity-cli": ["gemini-4-flash"] });
    expect(tools.callCount("claude")).toBe(0);
    expect(events).toBe(2);
  });
});


describe("refreshModelCatalog with the key in a locked keyring", () => {
  let keyring: PrivateKeyring;
  let gemini: GeminiServer;
  let tools: StandinTools;
  let core: Headless;

  beforeAll(async () => {
    keyring = await PrivateKeyring.start();
    gemini = await GeminiServer.start();
    gemini.reply = { status: 200, body: { models: [{ name: "models/gemini-9-pro", supportedGenerationMethods: ["generateContent"] }] } };
    tools = new StandinTools();
    core = installHeadless({ env: { ...tools.env, ...keyring.env, QUARROW_GEMINI_BASE_URL: gemini.base } });
  });

  afterAll(async () => {
    await core.dispose();
    await gemini.close();
    tools.dispose();
    keyring.stop();
  });

  it("keeps the stored Gemini lists without asking to unlock, and the core still ends at once", async () => {
    await saveGeminiKey("locked-key");
    await keyring.lock();
    const stored = { speech: ["gemini-2-pro"], tts: ["gemini-2-pro-tts"] };
    saveModelCatalog({ lists: {}, gemini: stored, checkedAt: 1 });
    const unlocks = await keyring.watchUnlocks();

    expect(await geminiKeyStatus()).toEqual({ gemini: true, locked: true });
    const refreshed = await refreshModelCatalog(defaultAiSettings());
    expect(refreshed.gemini).toEqual(stored);
    expect(refreshed.checkedAt).toBeGreaterThan(1);
    expect(gemini.requests).toEqual([]);
    expect(await unlocks.stop()).toBe("");
    expect(await keyring.isLocked()).toBe(true);

    // A list the learner asks for may try to unlock; the exit does not wait for it.
    listGeminiModels().catch(() => {});
    const closing = performance.now();
    expect(await core.close()).toBe(0);
    expect(performance.now() - closing).toBeLessThan(3000);
  });
});
