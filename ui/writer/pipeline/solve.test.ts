import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultAiSettings } from "../../ai/settings";
import { makeAsker } from "../asker";
import { buildSectionSets } from "../builders";
import type { SectionDraft } from "../draftMeasures";
import type { ListeningItem, ReadingDraft, WritingDraft } from "../drafts";
import { listeningRouterDraft } from "../fixtures/listeningDrafts";
import { readingRouterDraft } from "../fixtures/readingDrafts";
import { writingDraft } from "../fixtures/taskDrafts";
import { validatePracticeSet } from "../../model/validate";
import { ScriptedAi } from "../../test-support/scriptedAi";
import { solveAndReview } from "./review";
import { solveFixRefill } from "./solve";
import type { Stage } from "./types";
import { solverItems, type SolverItem } from "./units";

const settings = defaultAiSettings();
let ai: ScriptedAi;
let stages: Stage[];
const asker = () => makeAsker({ id: "job-1", signal: new AbortController().signal });
const stage = (s: Stage) => stages.push(s);

beforeEach(() => {
  ai = new ScriptedAi().install();
  stages = [];
});
afterEach(() => ai.uninstall());

describe("solveAndReview", () => {
  const items: SolverItem[] = [
    { id: "D1.1", show: "Q: Which?\nA. a\nB. b\nC. c\nD. d", key: "B", kind: "mcq" },
    { id: "W1", show: "Speaker: Where?\nChunks: the lab | is | where | could you tell me", key: "Could you tell me where the lab is?", kind: "build" },
  ];
  const sentence = '"could you tell me  where the lab is"';
  const decide = (...list: [string, string, string?][]) => JSON.stringify({ decisions: list.map(([id, action, answer]) => ({ id, action, answer: answer ?? "" })) });

  it.each([
    { name: "a build reply differing only in case, marks and spaces agrees", answers: { "D1.1": "B) b", W1: sentence }, unsure: [], decisions: null, result: { agreed: 2, flagged: [], rekey: {}, drop: [] } },
    { name: "no decision drops a mismatched item and keeps a flagged one", answers: { "D1.1": "C", W1: sentence }, unsure: [" W1 ", "X1"], decisions: decide(), result: { agreed: 1, flagged: ["W1"], rekey: {}, drop: ["D1.1"] } },
    { name: "a missing answer mismatches; keep keeps it", answers: { W1: sentence }, unsure: [], decisions: decide(["D1.1", "Keep"]), result: { agreed: 1, flagged: [], rekey: {}, drop: [] } },
    { name: "a rekey to the key's own letter changes nothing", answers: { "D1.1": "A", W1: sentence }, unsure: [], decisions: decide(["D1.1", "rekey", "b"]), result: { agreed: 1, flagged: [], rekey: {}, drop: [] } },
    { name: "a rekey to another letter rekeys", answers: { "D1.1": "C", W1: sentence }, unsure: [], decisions: decide(["D1.1", "rekey", "C"]), result: { agreed: 1, flagged: [], rekey: { "D1.1": "C" }, drop: [] } },
    { name: "a rekey of a build item drops it", answers: { "D1.1": "B", W1: "Where is the lab?" }, unsure: [], decisions: decide(["W1", "rekey", "A"]), result: { agreed: 1, flagged: [], rekey: {}, drop: ["W1"] } },
    { name: "a rekey to no valid letter drops", answers: { "D1.1": "C", W1: sentence }, unsure: [], decisions: decide(["D1.1", "rekey", "E"]), result: { agreed: 1, flagged: [], rekey: {}, drop: ["D1.1"] } },
    { name: "an unknown action drops", answers: { "D1.1": "B", W1: sentence }, unsure: ["D1.1"], decisions: decide(["D1.1", "rewrite"]), result: { agreed: 2, flagged: ["D1.1"], rekey: {}, drop: ["D1.1"] } },
  ])("$name", async ({ answers, unsure, decisions, result }) => {
    ai.queue("solver", JSON.stringify({ answers, unsure }));
    if (decisions) ai.queue("editor", decisions);
    const review = await solveAndReview(asker(), settings, items, stage);
    expect({ ...review, rekey: Object.fromEntries(review.rekey) }).toEqual(result);
    expect(ai.asks.map((a) => a.role)).toEqual(decisions ? ["solver", "editor"] : ["solver"]);
    expect(stages).toEqual(decisions ? ["solve", "fix"] : ["solve"]);
  });

  it("shows the editor only the items in question, with the solver's answers", async () => {
    ai.queue("solver", JSON.stringify({ answers: { W1: sentence }, unsure: [] }));
    ai.queue("editor", decide(["D1.1", "keep"]));
    await solveAndReview(asker(), settings, items, stage);
    const prompt = ai.asksOf("editor")[0].prompt;
    expect(prompt).toContain("### D1.1\nQ: Which?\nA. a\nB. b\nC. c\nD. d\nKey: B\nSolver: (no answer)\n");
    expect(prompt).not.toContain("### W1");
  });

  it("fails when the solver's reply cannot be read twice", async () => {
    ai.queue("solver", "no", "still no");
    await expect(solveAndReview(asker(), settings, items, stage)).rejects.toThrow();
  });
});

describe("solveFixRefill", () => {
  const shuttle = { ...readingRouterDraft.daily[0], title: "Shuttle update" };
  const refill = (...items: Record<string, unknown>[]) => JSON.stringify({ items });

  it("refills a text the proof stage dropped and counts it", async () => {
    const draft = structuredClone(readingRouterDraft);
    ai.solveWithKeys([{ section: "reading", draft: readingRouterDraft }]);
    ai.queue("writer", refill({ id: "D1", ...shuttle }));
    const { counts } = await solveFixRefill(asker(), settings, "reading", {}, draft, { drop: ["D1"], faults: new Map([["D1", ["a typo"]]]) }, stage);
    expect(draft.daily[0].title).toBe("Shuttle update");
    expect(counts).toMatchObject({ total: 8, agreed: 8, refilled: ["D1"], dropped: [] });
    expect(ai.asksOf("writer")[0].prompt).toContain('### D1\nWrite a new Read in Daily Life text with its questions for this place, on another topic.\nDropped version: "Campus shuttle change"\nFaults the proofreader found in it:\n- a typo\n');
    expect(stages).toEqual(["solve", "refill"]);
    expect(ai.asks.map((a) => a.role)).toEqual(["solver", "writer", "proofreader", "solver"]);
  });

  it("accepts no refill when the proofreader's fault names no unit, and removes what it dropped", async () => {
    const draft = structuredClone(readingRouterDraft);
    ai.solveWithKeys([{ section: "reading", draft: readingRouterDraft }]);
    ai.queue("writer", refill({ id: "D1", ...shuttle }));
    ai.queue("proofreader", JSON.stringify({ faults: [{ id: "Z1", fault: "odd" }] }));
    const { counts } = await solveFixRefill(asker(), settings, "reading", {}, draft, { drop: ["D1"], faults: new Map() }, stage);
    expect(draft.daily.map((t) => t.title)).toEqual(["Photography club trip"]);
    expect(counts).toMatchObject({ refilled: [], dropped: ["D1"] });
  });

  it("removes a refilled text whose questions the solver all drops", async () => {
    const draft = structuredClone(readingRouterDraft);
    ai.solveWithKeys([{ section: "reading", draft: readingRouterDraft }]);
    ai.queue("writer", refill({ id: "D1", ...shuttle }));
    ai.queue("solver", ai.defaults.solver!, JSON.stringify({ answers: { "D1.1": "D", "D1.2": "D" }, unsure: [] }));
    ai.queue("editor", JSON.stringify({ decisions: [] }));
    const { counts } = await solveFixRefill(asker(), settings, "reading", {}, draft, { drop: ["D1"], faults: new Map() }, stage);
    expect(counts).toMatchObject({ total: 8, agreed: 8, refilled: [], dropped: ["D1"] });
    expect(draft.daily.map((t) => t.title)).not.toContain("Shuttle update");
  });

  it("rejects a refilled listening item whose task changed and keeps one that kept it", async () => {
    const draft = structuredClone(listeningRouterDraft);
    const [conversation, cafe] = [listeningRouterDraft[8], listeningRouterDraft[9]];
    ai.solveWithKeys([{ section: "listening", draft: listeningRouterDraft }]);
    ai.queue("writer", refill({ id: "L9", ...conversation, task: "announcement" }, { id: "L10", ...cafe, title: "A new café" }));
    const { counts } = await solveFixRefill(asker(), settings, "listening", {}, draft, { drop: ["L9", "L10"], faults: new Map() }, stage);
    expect(counts).toMatchObject({ refilled: ["L10"], dropped: ["L9"] });
    expect(draft).toHaveLength(12);
    expect((draft as ListeningItem[]).map((item) => item.title)).toContain("A new café");
    expect((draft as ListeningItem[]).map((item) => item.title)).not.toContain(conversation.title);
  });

  it("applies the editor's rekeys and drops a question that the refill cannot replace", async () => {
    const draft: ReadingDraft = structuredClone(readingRouterDraft);
    ai.solveWithKeys([{ section: "reading", draft: readingRouterDraft }]);
    const keys = Object.fromEntries(solverItems("reading", readingRouterDraft).map((item) => [item.id, item.key]));
    ai.queue("solver", JSON.stringify({ answers: { ...keys, "D2.1": "B", "A1.3": "C" }, unsure: [] }));
    ai.queue("editor", JSON.stringify({ decisions: [{ id: "D2.1", action: "rekey", answer: "B" }, { id: "A1.3", action: "drop" }] }));
    ai.queue("writer", { error: "the tool stopped" });
    const { counts } = await solveFixRefill(asker(), settings, "reading", {}, draft, { drop: [], faults: new Map() }, stage);
    expect(draft.daily[1].questions[0].answer).toBe("B");
    expect(draft.academic[0].questions.map((q) => q.prompt)).not.toContain("Why does the author mention fruit flies and elephants?");
    expect(counts).toMatchObject({ total: 10, rekeyed: 1, dropped: ["A1.3"], refilled: [] });
  });
});

describe("solveFixRefill leaves nothing the set validator refuses", () => {
  const oneChunk = (draft: WritingDraft) => {
    draft.build[3] = { context: "Are you coming to the review session?", chunks: ["definitely"], distractor: "" };
  };
  const noSentenceEnd = (draft: ReadingDraft) => {
    draft.completeWords[0].paragraph = draft.completeWords[0].paragraph.replace(/\.\s+/g, "; ");
  };
  const edited = <D extends SectionDraft>(base: D, change: (draft: D) => void): SectionDraft => {
    const draft = structuredClone(base);
    change(draft);
    return draft;
  };
  const cases = [
    {
      name: "a text whose questions the editor dropped and whose refill failed",
      section: "reading" as const,
      draft: (): SectionDraft => structuredClone(readingRouterDraft),
      editor: { "D1.1": "drop", "D1.2": "drop" },
      dropped: ["D1.1", "D1.2", "D1"],
      note: "D1: 문항이 하나 이상 필요합니다.",
    },
    {
      name: "a Build a Sentence item with one chunk",
      section: "writing" as const,
      draft: () => edited(writingDraft, oneChunk),
      editor: {},
      dropped: ["W4"],
      note: "W4: Build a Sentence에는 단어 덩어리가 두 개 이상 필요합니다.",
    },
    {
      // Refused after the editor's drop moved it up, it is still named by its place in the draft the solver saw.
      name: "a Build a Sentence item with one chunk after an earlier item",
      section: "writing" as const,
      draft: () => edited(writingDraft, oneChunk),
      editor: { W2: "drop" },
      dropped: ["W2", "W4"],
      note: "W4: Build a Sentence에는 단어 덩어리가 두 개 이상 필요합니다.",
    },
    {
      name: "a Complete the Words paragraph with no sentence end followed by a space",
      section: "reading" as const,
      draft: () => edited(readingRouterDraft, noSentenceEnd),
      editor: {},
      dropped: ["C1"],
      note: "C1: 문항이 하나 이상 필요합니다.",
    },
  ];

  it.each(cases)("$name: dropped with the validator's text, and the rest builds into valid sets", async ({ section, draft: make, editor, dropped, note }) => {
    const draft = make();
    ai.solveWithKeys([{ section, draft }]);
    const drops = Object.keys(editor);
    if (drops.length > 0) {
      const keys = Object.fromEntries(solverItems(section, draft).map((item) => [item.id, item.key]));
      ai.queue("solver", JSON.stringify({ answers: { ...keys, ...Object.fromEntries(drops.map((id) => [id, "D"])) }, unsure: [] }));
      ai.queue("editor", JSON.stringify({ decisions: drops.map((id) => ({ id, action: "drop" })) }));
      ai.queue("writer", { error: "the tool stopped" });
    }
    const before = JSON.stringify(draft);
    const { counts } = await solveFixRefill(asker(), settings, section, {}, draft, { drop: [], faults: new Map() }, stage);
    expect(counts.dropped).toEqual(dropped);
    expect(counts.notes).toEqual([note]);
    expect(JSON.stringify(draft)).not.toBe(before);
    const sets = buildSectionSets(section, [{ module: "router", [section]: draft }], "2026-03-01 09:30");
    expect(sets.length).toBeGreaterThan(0);
    for (const { test } of sets) expect(validatePracticeSet(test).errors).toEqual([]);
  });
});
