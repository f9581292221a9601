import { describe, expect, it } from "vitest";
import type { DraftQuestion, ListeningItem, ModuleDraft } from "./drafts";
import { listeningLowerDraft, listeningRouterDraft } from "./fixtures/listeningDrafts";
import { readingRouterDraft } from "./fixtures/readingDrafts";
import { speakingDraft, writingDraft } from "./fixtures/taskDrafts";
import {
  blindSolveMeasures,
  blindSolverSystem,
  judgeMeasures,
  optionsOnlyFix,
  optionsOnlyMeasures,
  optionsOnlySystem,
  reviewerPrompt,
  reviewerSystem,
  runSecondChecks,
  secondCheckItems,
  unitIds,
  type SecondCheckItem,
} from "./secondChecks";

const reading: ModuleDraft = { section: "reading", module: "router", reading: readingRouterDraft };
const listeningLower: ModuleDraft = { section: "listening", module: "lower", listening: listeningLowerDraft };
const writing: ModuleDraft = { section: "writing", writing: writingDraft };
const speaking: ModuleDraft = { section: "speaking", speaking: speakingDraft };

/** A reply that answers every item with its key. */
function solved(items: SecondCheckItem[], extra: (item: SecondCheckItem, i: number) => object = () => ({})) {
  return { items: items.map((item, i) => ({ id: item.id, answer: item.key, unsure: false, ...extra(item, i) })) };
}

describe("items and units", () => {
  it("lists a reading module's questions with their texts and keys", () => {
    const items = secondCheckItems(reading);
    expect(items.map((i) => i.id)).toEqual(["D1.1", "D1.2", "D2.1", "D2.2", "D2.3", "A1.1", "A1.2", "A1.3", "A1.4", "A1.5"]);
    expect(items[2]).toMatchObject({ host: "D2", task: "daily", kind: "mcq", key: "A", context: readingRouterDraft.daily[1].text });
    expect(unitIds(reading).slice(0, 5)).toEqual(["C1", "D1", "D1.1", "D1.2", "D2"]);
  });

  it("shows a listening script and a build item's sorted chunks", () => {
    const [first] = secondCheckItems({ section: "listening", module: "router", listening: listeningRouterDraft });
    expect(first.context).toBe("Script (response):\nWoman: Do you know when the library closes tonight?");
    const build = secondCheckItems(writing)[3];
    expect(build).toEqual({
      id: "W4",
      context: "",
      host: "W4",
      prompt: "I'm thinking of joining the chess club.",
      options: ["do", "does", "how", "meet", "often", "the club"],
      key: "how often does the club meet",
      kind: "build",
      task: "build",
    });
    expect(unitIds(writing).slice(-3)).toEqual(["W10", "EMAIL", "DISCUSSION"]);
    expect(unitIds(speaking)).toEqual(["REPEAT", "INTERVIEW"]);
  });
});

describe("blind solve", () => {
  it("fails an item the reply leaves out, one answered otherwise and one marked unsure", () => {
    const items = secondCheckItems(reading);
    const reply = solved(items, (item, i) => (i === 1 ? { answer: "D" } : i === 2 ? { unsure: true } : {}));
    reply.items.splice(0, 1);
    const k1 = blindSolveMeasures(reading, items, reply).filter((m) => m.criterion === "K1");
    expect(k1.slice(0, 3)).toEqual([
      { criterion: "K1", unit: "D1.1", ok: false, value: "답 없음", fix: "the second checker gave no answer" },
      { criterion: "K1", unit: "D1.2", ok: false, value: "다른 답 D", fix: "a second checker answered D; make the key the only defensible answer" },
      { criterion: "K1", unit: "D2.1", ok: false, value: "애매함", fix: "a second checker found another answer defensible; make the key the only one" },
    ]);
    expect(k1.slice(3).every((m) => m.ok && m.value === "일치")).toBe(true);
  });

  it("reads the types of an academic passage and a lecture", () => {
    const items = secondCheckItems(reading);
    const academicTypes = ["main idea", "Vocabulary in Context", "author's or speaker's purpose", "factual detail", "negative factual"];
    const reply = solved(items, (item, i) => (item.host === "A1" ? { type: academicTypes[i - 5] } : { type: "factual detail" }));
    const k3 = blindSolveMeasures(reading, items, reply).filter((m) => m.criterion === "K3");
    expect(k3).toEqual([{ criterion: "K3", unit: "A1", ok: true, value: academicTypes.map((t) => t.toLowerCase()).join(", ") }]);

    const lecture: ModuleDraft = { section: "listening", module: "router", listening: listeningRouterDraft.slice(-1) };
    const lectureItems = secondCheckItems(lecture);
    const wrong = blindSolveMeasures(lecture, lectureItems, solved(lectureItems, () => ({ type: "inference" })));
    expect(wrong.find((m) => m.criterion === "K3")).toMatchObject({ unit: "L1", ok: false, value: "inference, inference, inference, inference" });
  });

  it("sends the hard questions of a lower module that is too hard back as easier", () => {
    const items = secondCheckItems(listeningLower);
    expect(items).toHaveLength(15);
    const tiers = [...Array(3).fill("easy"), ...Array(6).fill("middle"), ...Array(6).fill("hard")];
    const k4 = blindSolveMeasures(listeningLower, items, solved(items, (_, i) => ({ tier: tiers[i] }))).filter((m) => m.criterion === "K4");
    expect(k4[0]).toEqual({
      criterion: "K4",
      unit: "MODULE",
      ok: false,
      value: "쉬움 3 · 보통 6 · 어려움 6 (목표 8·5·2)",
      fix: "the module's tiers are off: 쉬움 3 · 보통 6 · 어려움 6 (목표 8·5·2)",
    });
    expect(k4.slice(1).map((m) => m.unit)).toEqual(items.slice(9, 13).map((i) => i.id));
    expect(k4[1].fix).toMatch(/^make this question easier \(the answer is stated in one sentence/);
  });

  it("passes the tiers within the tolerance and counts no missing tier", () => {
    const items = secondCheckItems(reading);
    const tiers = ["easy", "easy", "easy", "mid", "mid", "mid", "mid", "hard", "hard", "bogus"];
    const k4 = blindSolveMeasures(reading, items, solved(items, (_, i) => ({ tier: tiers[i] }))).filter((m) => m.criterion === "K4");
    expect(k4).toEqual([{ criterion: "K4", unit: "MODULE", ok: true, value: "쉬움 3 · 보통 4 · 어려움 2 (목표 3·4·3)" }]);
  });

  it("matches a build reply as a sentence and gives writing no K3 or K4", () => {
    const items = secondCheckItems(writing);
    const reply = solved(items, (item) => ({ answer: `${item.key.toUpperCase()}?` }));
    const measures = blindSolveMeasures(writing, items, reply);
    expect(measures.map((m) => m.criterion)).toEqual(Array(10).fill("K1"));
    expect(measures.every((m) => m.ok)).toBe(true);
  });
});

describe("options-only solve", () => {
  const item = (id: string, task: string): SecondCheckItem => ({ id, context: "", host: id, prompt: "Q", options: ["a", "b", "c", "d"], key: "A", kind: "mcq", task });

  it("allows one sure item outside the talks and never counts the talks", () => {
    const items = [item("L1.1", "response"), item("L2.1", "conversation"), item("L3.1", "response"), item("L4.1", "lecture"), item("L5.1", "response")];
    const one = optionsOnlyMeasures(items, { items: [{ id: "l1.1", answer: "a", confident: true }, { id: "L4.1", answer: "A", confident: true }] });
    expect(one.map((m) => [m.unit, m.ok, m.value])).toEqual([
      ["L1.1", true, "선택지만으로 맞힘 (1개까지 허용)"],
      ["L2.1", true, "음성 필요"],
      ["L3.1", true, "음성 필요"],
      ["L4.1", true, "선택지만으로 맞힘 (강의는 세지 않음)"],
      ["L5.1", true, "음성 필요"],
      ["MODULE", true, "선택지만으로 1/4 (강의 제외)"],
    ]);
    const two = optionsOnlyMeasures(items, { items: [{ id: "L1.1", answer: "A", confident: true }, { id: "L2.1", answer: "A", confident: true }] });
    expect(two.slice(0, 2)).toEqual([
      { criterion: "K2", unit: "L1.1", ok: false, value: "선택지만으로 맞힘", fix: optionsOnlyFix },
      { criterion: "K2", unit: "L2.1", ok: false, value: "선택지만으로 맞힘", fix: optionsOnlyFix },
    ]);
  });

  it("fails the module and every right item when the options alone get over 40% right", () => {
    const items = [item("L1.1", "response"), item("L2.1", "response"), item("L3.1", "response")];
    const measures = optionsOnlyMeasures(items, { items: [{ id: "L1.1", answer: "A" }, { id: "L2.1", answer: "A", confident: "yes" }] });
    expect(measures.map((m) => [m.unit, m.ok, m.value])).toEqual([
      ["L1.1", false, "선택지만으로 맞힘"],
      ["L2.1", false, "선택지만으로 맞힘"],
      ["L3.1", true, "음성 필요"],
      ["MODULE", false, "선택지만으로 2/3 (강의 제외)"],
    ]);
  });
});

describe("review", () => {
  it("places faults on known units, on MODULE otherwise, and ignores criteria outside the section", () => {
    const reply = {
      faults: [
        { criterion: "j7", unit: " #D1.2 ", fault: "The notice calls the bus both a shuttle and a train." },
        { criterion: "J13", unit: "Z9", fault: "x".repeat(130) },
        { criterion: "J9", unit: "C1", fault: "Listen and Repeat belongs to speaking." },
        { criterion: "J1", unit: "C1", fault: "  " },
        "not an object",
      ],
    };
    const measures = judgeMeasures(reading, reply);
    expect(measures.map((m) => m.criterion)).toEqual(["J1", "J2", "J3", "J4", "J6", "J7", "J13", "J14"]);
    expect(measures.find((m) => m.criterion === "J7")).toEqual({
      criterion: "J7",
      unit: "D1.2",
      ok: false,
      value: "The notice calls the bus both a shuttle and a train.",
      fix: "The notice calls the bus both a shuttle and a train.",
    });
    const j13 = measures.find((m) => m.criterion === "J13");
    expect(j13).toMatchObject({ unit: "MODULE", ok: false, value: "x".repeat(120), fix: "x".repeat(130) });
    expect(measures.find((m) => m.criterion === "J1")).toEqual({ criterion: "J1", unit: "MODULE", ok: true, value: "통과" });
    expect(judgeMeasures(reading, { faults: "none" }).every((m) => m.ok)).toBe(true);
  });

  it("writes the section's criteria and unit blocks into the prompt", () => {
    const lines = reviewerPrompt(speaking).split("\n");
    expect(lines[0]).toMatch(/^Review this SPEAKING section against each criterion\./);
    expect(lines).toContain("- J9: Listen and Repeat: one coherent scene that gives a reason to repeat, sentences growing in length and structure, all grammatical.");
    expect(lines).toContain("### REPEAT (a library introduction)");
    expect(lines).toContain(`Q1. ${speakingDraft.interview.questions[0]}`);
    const readingLines = reviewerPrompt(reading).split("\n");
    expect(readingLines[0]).toMatch(/^Review this READING module \(router\) against/);
    expect(readingLines).toContain("### D1 (Daily Life, Notice)");
    expect(readingLines).toContain("D1.2 Q: According to the notice, what will happen on weekend evenings?");
    expect(readingLines).toContain('### A1 (Academic passage "Why Animals Sleep")');
  });
});

describe("runSecondChecks", () => {
  type Ask = (system: string, prompt: string) => Promise<string>;
  const isCancel = (e: unknown) => e instanceof Error && e.message === "취소했습니다.";

  /** An ask function that answers each system text from a queue of canned replies and logs the asks. */
  function canned(replies: Record<string, (string | Error)[]>): { ask: Ask; log: string[] } {
    const log: string[] = [];
    const ask: Ask = async (system) => {
      log.push(system);
      const next = replies[system]?.shift();
      if (next === undefined) throw new Error(`unexpected ask: ${system.slice(0, 30)}`);
      if (next instanceof Error) throw next;
      return next;
    };
    return { ask, log };
  }

  it("runs the three listening asks in order and keeps all their measures", async () => {
    const items = secondCheckItems(listeningLower);
    const { ask, log } = canned({
      [blindSolverSystem]: [JSON.stringify(solved(items, () => ({ tier: "easy" })))],
      [optionsOnlySystem]: ['{"items": []}'],
      [reviewerSystem]: ['Here you go: {"faults": []}'],
    });
    const result = await runSecondChecks(ask, listeningLower, isCancel);
    expect(log).toEqual([blindSolverSystem, optionsOnlySystem, reviewerSystem]);
    if (!("measures" in result)) throw new Error("expected measures");
    const criteria = [...new Set(result.measures.map((m) => m.criterion))];
    expect(criteria).toEqual(["K1", "K4", "K2", "J1", "J2", "J3", "J4", "J8", "J13", "J14"]);
  });

  it("costs exactly one more ask for an unreadable reply", async () => {
    const { ask, log } = canned({ [reviewerSystem]: ["I found no faults.", '{"faults": [],}'] });
    const result = await runSecondChecks(ask, speaking, isCancel);
    expect(log).toEqual([reviewerSystem, reviewerSystem]);
    expect("measures" in result && result.measures.every((m) => m.ok)).toBe(true);
  });

  it("gives an error and no measures after a second unreadable reply or an AI failure", async () => {
    const twice = canned({ [blindSolverSystem]: ["nope", "still nope"] });
    expect(await runSecondChecks(twice.ask, writing, isCancel)).toEqual({ error: "AI가 정해진 형식으로 답하지 않았습니다. 다시 시도해 주십시오." });
    expect(twice.log).toHaveLength(2);
    const failing = canned({ [blindSolverSystem]: ['{"items": []}'], [reviewerSystem]: [new Error("Codex CLI 실행 실패")] });
    expect(await runSecondChecks(failing.ask, writing, isCancel)).toEqual({ error: "Codex CLI 실행 실패" });
  });

  it("passes a cancellation through without asking again", async () => {
    const { ask, log } = canned({ [blindSolverSystem]: [new Error("취소했습니다.")] });
    await expect(runSecondChecks(ask, reading, isCancel)).rejects.toThrow("취소했습니다.");
    expect(log).toHaveLength(1);
  });

  it("runs only the blind solve and the review for writing", async () => {
    const items = secondCheckItems(writing);
    const { ask, log } = canned({ [blindSolverSystem]: [JSON.stringify(solved(items))], [reviewerSystem]: ['{"faults": []}'] });
    const result = await runSecondChecks(ask, writing, isCancel);
    expect(log).toEqual([blindSolverSystem, reviewerSystem]);
    expect("measures" in result && result.measures.filter((m) => m.criterion === "K1").map((m) => m.unit)).toEqual(items.map((i) => i.id));
  });
});

// Items built from a draft with odd keys keep the answer as it was written.
it("keeps a non-letter answer as the key", () => {
  const q: DraftQuestion = { prompt: "p", options: ["a", "b", "c", "d"], answer: "none" };
  const item: ListeningItem = { task: "response", title: "", speakers: {}, turns: [], questions: [q] };
  expect(secondCheckItems({ section: "listening", listening: [item] })[0].key).toBe("none");
});
