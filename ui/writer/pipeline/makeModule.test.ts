import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultAiSettings, verifierSettings, type AiSettings } from "../../ai/settings";
import { makeAsker } from "../asker";
import type { ListeningItem, WritingDraft } from "../drafts";
import { listeningRouterDraft } from "../fixtures/listeningDrafts";
import { writingDraft } from "../fixtures/taskDrafts";
import { checkerFailedReason, noCheckerReason, sameCompanyReason } from "../verificationReport";
import { ScriptedAi } from "../../test-support/scriptedAi";
import { makeModule, makeModuleWithRemake } from "./makeModule";
import { repairUnits, secondCheckModule } from "./secondCheck";
import type { SharedCheckState, Stage } from "./types";

const writer = defaultAiSettings();
const withChecker: AiSettings = { ...writer, verifier: { provider: "codex-cli", model: "gpt-5.6-terra" } };
let ai: ScriptedAi;
let stages: Stage[];
let shared: SharedCheckState;
const asker = () => makeAsker({ id: "job-1", signal: new AbortController().signal });
const stage = (s: Stage) => stages.push(s);

beforeEach(() => {
  ai = new ScriptedAi().install();
  stages = [];
  shared = { reason: null };
});
afterEach(() => ai.uninstall());

function spoiled(n: number, title: string): WritingDraft {
  return { ...writingDraft, build: writingDraft.build.map((item, i) => (i < n ? { ...item, context: "" } : item)), email: { ...writingDraft.email, title } };
}

describe("secondCheckModule", () => {
  it.each([
    [writer, noCheckerReason],
    [{ ...writer, verifier: { provider: "antigravity-cli", model: "claude-sonnet-5-5-high" } } as AiSettings, sameCompanyReason],
  ])("waits without asking when the choice has a reason", async (settings, reason) => {
    const found = await secondCheckModule(asker(), verifierSettings(settings), shared, { section: "writing" }, writingDraft, stage);
    expect(found).toEqual({ measures: null, waiting: reason });
    expect(ai.asks).toEqual([]);
    expect(stages).toEqual([]);
  });

  it("asks the checker's provider, and after a failure later modules wait with the same reason and no ask", async () => {
    ai.queue("reviewer", { error: "boom" });
    const checker = verifierSettings(withChecker);
    const first = await secondCheckModule(asker(), checker, shared, { section: "listening", module: "router" }, [], stage);
    const reason = checkerFailedReason("boom");
    expect(first).toEqual({ measures: null, waiting: reason });
    expect(shared.reason).toBe(reason);
    const later = await secondCheckModule(asker(), checker, shared, { section: "writing" }, writingDraft, stage);
    expect(later).toEqual({ measures: null, waiting: reason });
    expect(ai.asks.map((a) => [a.role, a.provider])).toEqual([["reviewer", "codex-cli"]]);
    expect(stages).toEqual(["second"]);
  });
});

describe("repairUnits", () => {
  it("takes no new version of a listening item in another task, which would move it in the set", async () => {
    // One announcement short already, so a conversation rewritten as one does not add a fix.
    const draft: ListeningItem[] = structuredClone(listeningRouterDraft.filter((_, i) => i !== 10));
    const [announcement, cafe] = [draft[10], draft[9]];
    ai.queue("writer", JSON.stringify({ items: [{ id: "L9", ...announcement, title: "Now a notice" }, { id: "L10", ...cafe, title: "A new café" }] }));
    const fixes = new Map([["L9", ["say more"]], ["L10", ["say more"]]]);
    const repaired = (await repairUnits(asker(), writer, "listening", {}, draft, fixes)) as ListeningItem[];
    expect(repaired.map((item) => item.title).slice(8, 10)).toEqual([draft[8].title, "A new café"]);
  });
});

describe("makeModule", () => {
  it("runs the stages in order and repairs a unit the checker failed, then checks again", async () => {
    const w3 = { ...writingDraft.build[2], context: "Professor Lee has posted the grades." };
    const repaired = { ...writingDraft, build: writingDraft.build.map((item, i) => (i === 2 ? w3 : item)) };
    ai.solveWithKeys([{ section: "writing", draft: writingDraft }, { section: "writing", draft: repaired }]);
    ai.queue("writer", JSON.stringify(writingDraft), JSON.stringify({ items: [{ id: "W3", ...w3 }] }));
    ai.queue("reviewer", JSON.stringify({ faults: [{ criterion: "J5", unit: "W3", fault: "two orders work" }] }));
    const made = await makeModule(asker(), withChecker, verifierSettings(withChecker), shared, { section: "writing" }, {}, stage);
    expect(stages).toEqual(["write", "check", "proof", "solve", "second", "repair", "second"]);
    expect(ai.asks.map((a) => a.role)).toEqual(["writer", "proofreader", "solver", "blind", "reviewer", "writer", "blind", "reviewer"]);
    expect(ai.asksOf("writer")[1].prompt).toContain("### W3\nCurrent version: ");
    expect((made.draft as WritingDraft).build[2].context).toBe("Professor Lee has posted the grades.");
    expect(made).toMatchObject({ rounds: 1, misses: [], counts: { total: 10, agreed: 10, proofed: 0 } });
    expect(made.found.waiting).toBeNull();
    expect(made.found.measures?.some((m) => m.criterion === "K1")).toBe(true);
  });

  it.each([
    { remade: 2, kept: "Remade" },
    { remade: 3, kept: "First" },
  ])("keeps the remake unless it misses more ($remade misses against 2)", async ({ remade, kept }) => {
    const first = spoiled(2, "First");
    const second = spoiled(remade, "Remade");
    ai.solveWithKeys([{ section: "writing", draft: first }, { section: "writing", draft: second }]);
    ai.queue("writer", JSON.stringify(first), "no rewrite", "no repair", JSON.stringify(second), "no rewrite", "no repair");
    const made = await makeModuleWithRemake(asker(), writer, verifierSettings(writer), shared, { section: "writing" }, {}, stage);
    expect((made.draft as WritingDraft).email.title).toBe(kept);
    expect(made.rounds).toBe(2);
    expect(made.misses).toHaveLength(kept === "Remade" ? remade : 2);
    expect(made.found.waiting).toBe(noCheckerReason);
    expect(stages.filter((s) => s === "remake" || s === "repair")).toEqual(["repair", "remake", "repair"]);
    expect(ai.asks.some((a) => a.provider !== "claude-cli")).toBe(false);
  });
});
