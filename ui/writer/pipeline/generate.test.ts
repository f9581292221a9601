import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultAiSettings, type AiSettings } from "../../ai/settings";
import { listeningRouterDraft } from "../fixtures/listeningDrafts";
import { readingLowerDraft, readingRouterDraft, readingUpperDraft } from "../fixtures/readingDrafts";
import { speakingDraft, writingDraft } from "../fixtures/taskDrafts";
import { audioPendingReason, noCheckerReason } from "../verificationReport";
import { ScriptedAi, type LoggedAsk } from "../../test-support/scriptedAi";
import { generateSections } from "./generate";
import { verificationLine } from "../prompts";
import { emptyCounts, type GenerationPart, type SectionsRequest, type Stage } from "./types";

let ai: ScriptedAi;
let controller: AbortController;
let progress: [string, Stage][];
let checkpoints: GenerationPart[][];

beforeEach(() => {
  ai = new ScriptedAi().install();
  controller = new AbortController();
  progress = [];
  checkpoints = [];
});
afterEach(() => ai.uninstall());

const request = (over: Partial<SectionsRequest>): SectionsRequest => ({ sections: [], topics: "", references: "", speech: false, trend: [], ...over });
const report = (section: string, stage: Stage) => progress.push([section, stage]);
const job = (resume: unknown = null) => ({
  job: "job-7",
  signal: controller.signal,
  resume: resume as { parts: GenerationPart[] } | null,
  onCheckpoint: async (parts: GenerationPart[]) => {
    checkpoints.push(structuredClone(parts));
  },
});

const routerPart: GenerationPart = {
  section: "reading",
  module: "router",
  draft: readingRouterDraft,
  checked: null,
  waiting: noCheckerReason,
  rounds: 0,
  audio: null,
  counts: { ...emptyCounts(), total: 8, agreed: 8 },
};

function avoided(prompt: string): string[] {
  const lines = prompt.split("\n");
  const start = lines.indexOf("# Already used in the other modules of this set (choose other topics)");
  if (start < 0) return [];
  const end = lines.indexOf("", start);
  return lines.slice(start + 1, end).map((line) => line.slice(2));
}

describe("generateSections", () => {
  it("resumes after the finished parts and avoids the titles of every earlier part of the section", async () => {
    const drafts = { "Write the READING lower stage-2 module of one TOEFL iBT practice set.": readingLowerDraft, "Write the READING upper stage-2 module of one TOEFL iBT practice set.": readingUpperDraft };
    ai.defaults.writer = ({ first }) => JSON.stringify(drafts[first as keyof typeof drafts]);
    ai.solveWithKeys([readingLowerDraft, readingUpperDraft].map((draft) => ({ section: "reading" as const, draft })));
    const resume = { parts: ["junk", { section: "reading", draft: {} }, routerPart] };
    const result = await generateSections(defaultAiSettings(), request({ sections: ["reading"] }), report, job(resume));
    const writes = ai.asksOf("writer");
    expect(writes.map((w) => w.first)).toEqual(Object.keys(drafts));
    expect(avoided(writes[0].prompt)).toEqual(["How Bees Share Directions", "Campus shuttle change", "Photography club trip", "Why Animals Sleep"]);
    expect(avoided(writes[1].prompt)).toEqual([...avoided(writes[0].prompt), "Moving Ice", "Pool hours", "Photography club trip"]);
    expect(checkpoints.map((parts) => parts.map((p) => p.module))).toEqual([["router", "lower"], ["router", "lower", "upper"]]);
    expect(progress.filter(([, stage]) => stage === "done")).toEqual([["reading", "done"]]);
    expect(result.tests.map((t) => t.kind)).toEqual(["reading"]);
    expect(result.tests[0].passages.map((p) => p.module)).toEqual(["router", "router", "router", "router", "lower", "lower", "lower", "upper", "upper"]);
    expect(result.reports[0]).toMatchObject({ section: "reading", writer: "Claude Code", checker: "", cross: false, total: 8 + 5 + 5, agreed: 8 + 5 + 5 });
    expect(result.reports[0].record).toMatchObject({ status: "pending", checker: null, reasons: [noCheckerReason] });
  });

  it("checkpoints a finished part before a cancellation during its audio ends the run", async () => {
    const settings: AiSettings = { ...defaultAiSettings(), ttsModel: "tts-model-x", speechModel: "speech-model-y" };
    ai.defaults.writer = JSON.stringify({ items: listeningRouterDraft });
    ai.solveWithKeys([{ section: "listening", draft: listeningRouterDraft }]);
    ai.ttsAnswer = (_call, i) => {
      if (i === listeningRouterDraft.length - 1) controller.abort();
      return `aud-${String(i).padStart(32, "0")}.mp3`;
    };
    const run = generateSections(settings, request({ sections: ["listening", "speaking"], modules: ["router"], speech: true }), report, job());
    await expect(run).rejects.toThrow("취소했습니다.");
    expect(checkpoints).toHaveLength(1);
    const [part] = checkpoints[0];
    expect(part).toMatchObject({ section: "listening", module: "router", waiting: noCheckerReason, rounds: 0 });
    expect(part.audio).toHaveLength(listeningRouterDraft.length);
    expect(part.audio?.every((name) => name !== null)).toBe(true);
    expect(ai.tts.map((call) => call.model)).toEqual(Array(listeningRouterDraft.length).fill("tts-model-x"));
    expect(ai.asks.some((a) => a.first.startsWith("Write the SPEAKING"))).toBe(false);
  });

  it("names the units of a two-stage section's report by their module, as the criteria view does", async () => {
    const part = (module: "router" | "lower" | "upper", draft: unknown, counts: Partial<GenerationPart["counts"]>): GenerationPart => ({
      ...routerPart,
      module,
      draft: draft as GenerationPart["draft"],
      counts: { ...emptyCounts(), ...counts },
    });
    const resume = {
      parts: [
        part("router", readingRouterDraft, { flagged: ["A2.1"], notes: ["A2: 문단이 짧습니다", "MODULE: 문항 수", "일반 메모"] }),
        part("lower", readingLowerDraft, { refilled: ["A1"], dropped: ["A1.3"] }),
        part("upper", readingUpperDraft, { refilled: ["A1"], unresolved: ["A2"], notes: ["A2.4 교정 지적: 보기 중복"] }),
      ],
    };
    const result = await generateSections(defaultAiSettings(), request({ sections: ["reading"] }), report, job(resume));
    expect(ai.asks).toEqual([]);
    expect(result.reports[0]).toMatchObject({
      flagged: ["1단계 A2.1"],
      refilled: ["2단계 하위 A1", "2단계 상위 A1"],
      dropped: ["2단계 하위 A1.3"],
      unresolved: ["2단계 상위 A2"],
      notes: ["1단계 A2: 문단이 짧습니다", "1단계: 문항 수", "일반 메모", "2단계 상위 A2.4 교정 지적: 보기 중복"],
    });
    expect(verificationLine(result.reports[0])).toContain("다시 씀 2단계 하위 A1, 2단계 상위 A1");
  });

  it("leaves a passage whose speech fails twice without audio and marks the report as waiting for it", async () => {
    ai.defaults.writer = JSON.stringify(speakingDraft);
    ai.ttsAnswer = (_call, i) => (i < 2 ? { error: "Gemini가 음성을 보내지 않았습니다 (SAFETY)." } : `aud-${String(i).padStart(32, "0")}.mp3`);
    const result = await generateSections(defaultAiSettings(), request({ sections: ["speaking"], speech: true }), report, job());
    const [part] = checkpoints[0];
    expect(part.audio?.slice(0, 2)).toEqual([null, "aud-00000000000000000000000000000002.mp3"]);
    expect(result.tests[0].passages[0].audio).toBeUndefined();
    expect(result.tests[0].passages[1].audio).toBe("aud-00000000000000000000000000000002.mp3");
    expect(result.reports[0].record).toMatchObject({ status: "pending", audioPending: true, reasons: [noCheckerReason, audioPendingReason] });
    expect(progress.map(([, stage]) => stage)).toEqual(["write", "check", "proof", "audio", "done"]);
  });

  it("writes a writing section checked by another company into two sets with a sellable report", async () => {
    const settings: AiSettings = { ...defaultAiSettings(), verifier: { provider: "codex-cli", model: "" } };
    ai.defaults.writer = JSON.stringify(writingDraft);
    ai.solveWithKeys([{ section: "writing", draft: writingDraft }]);
    const result = await generateSections(settings, request({ sections: ["writing"], speech: true }), report, job());
    expect(ai.asks.map((a) => `${a.role}:${a.provider}`)).toEqual([
      "writer:claude-cli",
      "proofreader:claude-cli",
      "solver:claude-cli",
      "blind:codex-cli",
      "reviewer:codex-cli",
    ]);
    expect(ai.asks.every((a) => a.job === "job-7")).toBe(true);
    expect(progress.map(([, stage]) => stage)).toEqual(["write", "check", "proof", "solve", "second", "done"]);
    expect(result.tests.map((t) => t.title)).toEqual([expect.stringMatching(/^Writing: Build a Sentence \d{4}-\d\d-\d\d \d\d:\d\d$/), "Writing: Missed field trip / Homework in schools"]);
    expect(result.reports).toHaveLength(1);
    expect(result.reports[0]).toMatchObject({ writer: "Claude Code", checker: "Codex CLI", cross: true, total: 10, agreed: 10 });
    expect(result.reports[0].record).toMatchObject({ status: "sellable", checker: { provider: "codex-cli", company: "OpenAI" } });
    expect(ai.tts).toEqual([]);
  });

  it("names one item with one id in a report whose writer listed the lecture first", async () => {
    const settings: AiSettings = { ...defaultAiSettings(), verifier: { provider: "codex-cli", model: "" } };
    const lectureFirst = [...listeningRouterDraft.filter((i) => i.task === "lecture"), ...listeningRouterDraft.filter((i) => i.task !== "lecture")];
    const lecture = lectureFirst[0];
    ai.defaults.writer = JSON.stringify({ items: lectureFirst });
    ai.defaults.optionsOnly = JSON.stringify({ items: [] });
    ai.solveWithKeys([lectureFirst, listeningRouterDraft].map((draft) => ({ section: "listening" as const, draft })));
    const keyed = ai.defaults.blind as (ask: LoggedAsk) => string;
    // The checker disagrees on the lecture's first question only, wherever the lecture stands.
    ai.defaults.blind = (ask) => {
      const reply = JSON.parse(keyed(ask)) as { items: { id: string; answer: string }[] };
      for (const item of reply.items) {
        if (item.id.endsWith(".1") && ask.prompt.includes(`### ${item.id}\nScript (lecture):`)) item.answer = item.answer === "A" ? "B" : "A";
      }
      return JSON.stringify(reply);
    };
    const result = await generateSections(settings, request({ sections: ["listening"], modules: ["router"] }), report, job());
    const passages = result.tests[0].passages;
    const k1 = result.reports[0].record.criteria.find((c) => c.id === "K1");
    expect(k1?.missed.map((m) => m.unit)).toEqual([`L${passages.length}.1`]);
    expect(passages.at(-1)?.title).toBe(lecture.title);
    const unitsOfItems = result.reports[0].record.criteria.flatMap((c) => c.missed.map((m) => m.unit)).filter((u) => /^L\d+/.test(u));
    for (const unit of unitsOfItems) expect(passages[Number(/^L(\d+)/.exec(unit)?.[1]) - 1]?.title).toBe(lecture.title);
  });
});
