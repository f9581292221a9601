import { describe, expect, it } from "vitest";
import type { SetSection } from "../../model/set";
import type { SectionDraft } from "../draftMeasures";
import { listeningRouterDraft } from "../fixtures/listeningDrafts";
import { readingRouterDraft } from "../fixtures/readingDrafts";
import { speakingDraft, writingDraft } from "../fixtures/taskDrafts";
import { mapFaultsToUnits } from "./proof";
import { locateUnit, normaliseUnitId, proofUnits, replaceUnit, solverItems } from "./units";

const drafts: Record<SetSection, SectionDraft> = {
  reading: readingRouterDraft,
  listening: listeningRouterDraft,
  writing: writingDraft,
  speaking: speakingDraft,
};

describe("unit ids", () => {
  it.each([
    [" #d1 .2 ", "D1.2"],
    ["##email", "EMAIL"],
    ["l 3", "L3"],
    [7, ""],
  ])("reads %j as %j", (raw, id) => expect(normaliseUnitId(raw)).toBe(id));

  it.each<[SetSection, string, unknown]>([
    ["reading", "C1", { kind: "cword", index: 0 }],
    ["reading", "D2.3", { kind: "mcq", host: "daily", hostIndex: 1, question: 2 }],
    ["reading", "A1.5", { kind: "mcq", host: "academic", hostIndex: 0, question: 4 }],
    ["reading", "C1.1", null],
    ["reading", "C2", null],
    ["reading", "D1.3", null],
    ["reading", "D0", null],
    ["reading", "D01", null],
    ["reading", "L1", null],
    ["reading", "EMAIL", null],
    ["listening", "L1.1", { kind: "mcq", host: "listening", hostIndex: 0, question: 0 }],
    ["listening", "D1", null],
    ["writing", "W10", { kind: "build", index: 9 }],
    ["writing", "W11", null],
    ["writing", "W1.1", null],
    ["writing", "DISCUSSION", { kind: "discussion" }],
    ["writing", "REPEAT", null],
    ["speaking", "INTERVIEW", { kind: "interview" }],
    ["speaking", "W1", null],
  ])("%s locates %s", (section, id, location) => expect(locateUnit(section, drafts[section], id)).toEqual(location));

  it("replaces a unit in a copy through the normalisers and refuses a reply that is no object", () => {
    const location = locateUnit("reading", readingRouterDraft, "D1.2")!;
    const copy = replaceUnit(readingRouterDraft, location, { id: "D1.2", prompt: " New? ", options: ["a", "b", "c", "d"], answer: "C" });
    expect(copy?.daily[0].questions[1]).toEqual({ id: "", prompt: "New?", options: ["a", "b", "c", "d"], answer: "C" });
    expect(readingRouterDraft.daily[0].questions[1].prompt).toBe("According to the notice, what will happen on weekend evenings?");
    expect(replaceUnit(readingRouterDraft, location, "text")).toBeNull();
  });
});

describe("show texts", () => {
  it("shows texts once and their questions without them, unless only the question is listed", () => {
    const all = proofUnits("reading", readingRouterDraft);
    expect(all.map((u) => u.id).slice(0, 5)).toEqual(["C1", "D1", "D1.1", "D1.2", "D2"]);
    expect(all[0].show).toBe(`Complete the Words paragraph "How Bees Share Directions":\n${readingRouterDraft.completeWords[0].paragraph}`);
    expect(all[1].show.split("\n")[0]).toBe('Read in Daily Life text (Notice) "Campus shuttle change":');
    expect(all[2].show.split("\n")[0]).toBe("Q: What is the main purpose of the notice?");
    const [only] = proofUnits("reading", readingRouterDraft, ["D1.2"]);
    expect(only.show).toBe(
      `${readingRouterDraft.daily[0].text}\n\nQ: According to the notice, what will happen on weekend evenings?\nA. Buses will run every fifteen minutes\nB. There will be no shuttle service\nC. The shuttle will stop at the library\nD. Tickets will cost less than usual`,
    );
    expect(proofUnits("reading", readingRouterDraft, ["D2"]).map((u) => u.id)).toEqual(["D2", "D2.1", "D2.2", "D2.3"]);
  });

  it("shows a build item with its chunks shuffled, and its intended reply only to the proofreader", () => {
    const proof = proofUnits("writing", writingDraft).find((u) => u.id === "W4")!;
    expect(proof.show).toBe(
      "Speaker: I'm thinking of joining the chess club.\nChunks: does | often | how | do | meet | the club\nIntended reply: How often does the club meet? (distractor chunk: do)",
    );
    const solver = solverItems("writing", writingDraft)[3];
    expect(solver).toMatchObject({ id: "W4", key: "How often does the club meet?", kind: "build" });
    expect(solver.show).not.toContain("Intended reply");
  });

  it("shows listening questions with their script and the task units in full", () => {
    const [first] = solverItems("listening", listeningRouterDraft);
    expect(first.show.split("\n").slice(0, 3)).toEqual(["Script (response):", "Woman: Do you know when the library closes tonight?", ""]);
    expect(first.key).toBe("A");
    const units = proofUnits("speaking", speakingDraft);
    expect(units.map((u) => u.id)).toEqual(["REPEAT", "INTERVIEW"]);
    expect(units[0].show.split("\n")[0]).toBe("Listen and Repeat — a library introduction");
    expect(units[1].show.split("\n").slice(1, 3)).toEqual([`Q1. ${speakingDraft.interview.questions[0]}`, `Model answer (80-110 words): ${speakingDraft.interview.samples[0]}`]);
    expect(proofUnits("writing", writingDraft).find((u) => u.id === "EMAIL")?.show.split("\n").slice(0, 3)).toEqual([
      "Write an Email (7 minutes)",
      `Situation: ${writingDraft.email.situation}`,
      "The email must:",
    ]);
  });
});

describe("mapFaultsToUnits", () => {
  const map = (faults: { id: string; fault: string }[], allowed?: string[]) => {
    const { byUnit, loose } = mapFaultsToUnits("reading", readingRouterDraft, faults, allowed);
    return { byUnit: Object.fromEntries(byUnit), loose };
  };

  it("folds a question's faults into its faulty host, in draft order", () => {
    expect(map([{ id: "D2.3", fault: "two keys" }, { id: "A1", fault: "a date is wrong" }, { id: "D2", fault: "typo" }])).toEqual({
      byUnit: { D2: ["typo", "D2.3: two keys"], A1: ["a date is wrong"] },
      loose: [],
    });
  });

  it("sends a question out of range to its host and an unknown id or none to the loose list", () => {
    expect(map([{ id: "D1.9", fault: "odd" }, { id: "X4", fault: "bad" }, { id: "", fault: "unclear" }, { id: "C1.2", fault: "c" }])).toEqual({
      byUnit: { D1: ["odd"] },
      loose: ["X4: bad", "unclear", "C1.2: c"],
    });
  });

  it("keeps faults inside an allowed list: a question goes to its allowed host, a text to its allowed questions", () => {
    expect(map([{ id: "D1.2", fault: "q" }], ["D1"])).toEqual({ byUnit: { D1: ["q"] }, loose: [] });
    expect(map([{ id: "D2", fault: "t" }], ["D2.1", "D2.3"])).toEqual({ byUnit: { "D2.1": ["t"], "D2.3": ["t"] }, loose: [] });
    expect(map([{ id: "A1", fault: "elsewhere" }], ["D1"])).toEqual({ byUnit: {}, loose: ["A1: elsewhere"] });
  });
});
