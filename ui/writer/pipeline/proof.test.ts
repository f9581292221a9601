import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultAiSettings } from "../../ai/settings";
import { notJsonText } from "../aiJson";
import { makeAsker } from "../asker";
import type { WritingDraft } from "../drafts";
import { readingRouterDraft } from "../fixtures/readingDrafts";
import { writingDraft } from "../fixtures/taskDrafts";
import { ScriptedAi } from "../../test-support/scriptedAi";
import { proofModule } from "./proof";
import type { Stage } from "./types";
import { writeModule } from "./write";

const settings = defaultAiSettings();
let ai: ScriptedAi;
let controller: AbortController;
let stages: Stage[];
const asker = () => makeAsker({ id: "job-1", signal: controller.signal });
const stage = (s: Stage) => stages.push(s);

beforeEach(() => {
  ai = new ScriptedAi().install();
  controller = new AbortController();
  stages = [];
});
afterEach(() => ai.uninstall());

/** The writing draft with the first n Build a Sentence items missing their line (one fix each). */
function spoiled(n: number, title = "Missed field trip"): WritingDraft {
  return {
    ...writingDraft,
    build: writingDraft.build.map((item, i) => (i < n ? { ...item, context: "" } : item)),
    email: { ...writingDraft.email, title },
  };
}

const faults = (...list: [string, string][]) => JSON.stringify({ faults: list.map(([id, fault]) => ({ id, fault })) });

describe("writeModule", () => {
  it.each([
    { rewrite: JSON.stringify(spoiled(3, "Rewrite")), kept: "Rewrite", notes: 3 },
    { rewrite: JSON.stringify(spoiled(4, "Rewrite")), kept: "Missed field trip", notes: 3 },
    { rewrite: "no json here", kept: "Missed field trip", notes: 3 },
  ])("keeps the rewrite only when its fix count is not larger ($kept)", async ({ rewrite, kept, notes }) => {
    ai.queue("writer", JSON.stringify(spoiled(3)), rewrite);
    const written = await writeModule(asker(), settings, "writing", {}, stage);
    expect((written.draft as WritingDraft).email.title).toBe(kept);
    expect(written.notes).toHaveLength(notes);
    expect(stages).toEqual(["write", "check", "rewrite"]);
    const [, second] = ai.asksOf("writer");
    expect(second.prompt).toContain("# Your previous draft had these problems; fix them and write the whole module again\n- W1: give the other speaker's line");
    expect(ai.asks).toHaveLength(2);
  });

  it("asks once more for an unreadable first draft and fails after two", async () => {
    ai.queue("writer", "sorry", "still no object");
    await expect(writeModule(asker(), settings, "writing", {}, stage)).rejects.toThrow(notJsonText);
    expect(ai.asks).toHaveLength(2);
  });

  it("passes a cancellation during the rewrite on", async () => {
    ai.queue("writer", JSON.stringify(spoiled(1)), JSON.stringify(writingDraft));
    ai.onAsk = () => ai.asks.length === 2 && controller.abort();
    await expect(writeModule(asker(), settings, "writing", {}, stage)).rejects.toThrow("취소했습니다.");
  });
});

describe("proofModule", () => {
  const written = (draft: WritingDraft = writingDraft) => ({ draft: structuredClone(draft), notes: [] });

  it("makes every top-level unit faulty when a fault names no unit, and drops what a failed rewrite leaves", async () => {
    ai.queue("proofreader", faults(["X9", "the dates disagree"]));
    ai.queue("writer", { error: "the tool stopped" });
    const result = await proofModule(asker(), settings, "reading", {}, { draft: structuredClone(readingRouterDraft), notes: [] }, stage);
    const rewrite = ai.asksOf("writer")[0].prompt;
    expect(rewrite.match(/^### .+$/gm)).toEqual(["### C1", "### D1", "### D2", "### A1"]);
    expect(rewrite).toContain("- X9: the dates disagree");
    expect(result).toMatchObject({ proofed: 1, reproofed: 0, drop: ["C1", "D1", "D2", "A1"], unresolved: [] });
    expect(result.faults.get("D2")).toEqual(["X9: the dates disagree"]);
    expect(stages).toEqual(["proof", "reproof"]);
  });

  it("keeps a task still faulty after the reproof as unresolved and drops any other unit", async () => {
    const email = { ...writingDraft.email, subject: "Thursday's field trip" };
    ai.queue("proofreader", faults(["EMAIL", "two points overlap"], ["#w2", "typo in a chunk"]), faults(["EMAIL", "still overlapping"], ["W2", "still a typo"]));
    ai.queue("writer", JSON.stringify({ items: [{ id: "EMAIL", ...email }, { id: "W2", ...writingDraft.build[1], context: "The seminar room is booked." }] }));
    const result = await proofModule(asker(), settings, "writing", {}, written(), stage);
    expect((result.draft as WritingDraft).email.subject).toBe("Thursday's field trip");
    expect((result.draft as WritingDraft).build[1].context).toBe("The seminar room is booked.");
    expect(result).toMatchObject({ proofed: 2, reproofed: 2, unresolved: ["EMAIL"], drop: ["W2"] });
    expect(result.notes).toEqual(["EMAIL 교정 지적: still overlapping"]);
    expect(result.faults.get("W2")).toEqual(["still a typo"]);
    expect(ai.asksOf("proofreader")[1].prompt.match(/^### .+$/gm)).toEqual(["### W2", "### EMAIL"]);
  });

  it("takes a rewrite only when the fix count does not grow, and proofreads only what it took", async () => {
    ai.queue("proofreader", faults(["W2", "typo"], ["W3", "unclear"]), faults());
    ai.queue("writer", JSON.stringify({ items: [{ id: "W2", ...writingDraft.build[1], context: "" }, { id: "W3", ...writingDraft.build[2], context: "Professor Lee has posted the grades." }] }));
    const result = await proofModule(asker(), settings, "writing", {}, written(), stage);
    expect((result.draft as WritingDraft).build[1]).toEqual(writingDraft.build[1]);
    expect((result.draft as WritingDraft).build[2].context).toBe("Professor Lee has posted the grades.");
    expect(ai.asksOf("proofreader")[1].prompt.match(/^### .+$/gm)).toEqual(["### W3"]);
    expect(result).toMatchObject({ drop: ["W2"], reproofed: 0, unresolved: [] });
    expect(result.faults.get("W2")).toEqual(["typo"]);
  });

  it("puts a task's earlier version back when its tied rewrite draws more faults", async () => {
    ai.queue("proofreader", faults(["DISCUSSION", "same positions"]), faults(["DISCUSSION", "a name changes"], ["DISCUSSION", "too long"]));
    ai.queue("writer", JSON.stringify({ items: [{ id: "DISCUSSION", ...writingDraft.discussion, title: "Homework" }] }));
    const result = await proofModule(asker(), settings, "writing", {}, written(), stage);
    expect((result.draft as WritingDraft).discussion).toEqual(writingDraft.discussion);
    expect(result.notes).toEqual(["DISCUSSION 교정 지적: same positions"]);
    expect(result.unresolved).toEqual(["DISCUSSION"]);
  });

  it("stops after the first proofreading when nothing is faulty", async () => {
    const result = await proofModule(asker(), settings, "writing", {}, written(), stage);
    expect(result).toMatchObject({ proofed: 0, drop: [], unresolved: [] });
    expect(stages).toEqual(["proof"]);
    expect(ai.asks.map((a) => a.role)).toEqual(["proofreader"]);
  });
});
