// Whole generation runs through the writer's job store against the real core,
// with stand-in AI tools that answer every ask as a careful writer would.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isJobActive } from "../../ai/jobStore";
import { databaseUrl, getDatabase } from "../../data/db";
import { getExam } from "../../data/exams";
import { listSets } from "../../data/sets";
import { getSetGeneration, getSetSource, loadGenerationCheckpoint, saveGenerationCheckpoint } from "../../data/writerRecords";
import { localStorageKeys } from "../../data/keys";
import { installHeadless, type Headless } from "../../test-support/headless";
import { MemoryStorage } from "../../test-support/pageGlobals";
import { WriterStandins, crossCheckedSettings, fixtureModules, moduleLine, moduleReplies } from "../../test-support/writerStandins/writerStandins";
import type { PracticeSet } from "../../model/set";
import type { ReadingDraft, WritingDraft } from "../drafts";
import { readingRouterDraft } from "../fixtures/readingDrafts";
import { writingDraft } from "../fixtures/taskDrafts";
import { verificationLine, type SectionReport } from "../prompts";
import { readVerificationReport } from "../verificationReport";
import type { GenerationOptions } from "./generationJob";
import type { TrendBrief } from "./trendBrief";
import { writerJobs, type WriterJobInput } from "./writerJobs";

const storage = new MemoryStorage();
let tools: WriterStandins;
let core: Headless;

const freshBrief: TrendBrief = {
  checkedAt: new Date().toISOString(),
  summary: "요약",
  trends: ["경향"],
  changes: [],
  mismatch: [],
  sources: ["https://example.invalid/toefl.html"],
};

/** A new core with its own database; the page's shared database handle names the same connection. */
async function startCore(home?: string): Promise<Headless> {
  const started = installHeadless({ env: tools.env, ...(home ? { home } : {}) });
  await started.invoke("sql|load", { db: databaseUrl });
  return started;
}

beforeEach(async () => {
  vi.stubGlobal("localStorage", storage);
  storage.clear();
  storage.setItem(localStorageKeys.trend, JSON.stringify(freshBrief));
  tools = new WriterStandins();
  core = await startCore();
});

afterEach(async () => {
  vi.unstubAllGlobals();
  writerJobs.dismiss();
  await core.dispose();
  tools.dispose();
});

function generation(sections: string[], extra: Partial<WriterJobInput> = {}): WriterJobInput {
  return { sections, topics: "", useRefs: false, settings: crossCheckedSettings(), geminiKey: false, ...extra } as WriterJobInput;
}

async function until(condition: () => boolean, timeoutMs = 280_000): Promise<void> {
  const end = performance.now() + timeoutMs;
  while (!condition()) {
    if (performance.now() > end) throw new Error(`timed out; job state ${JSON.stringify(writerJobs.get().status)}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

/** Runs a job to its end and returns the final state. */
async function runJob(input: WriterJobInput) {
  writerJobs.dismiss();
  writerJobs.start(input);
  await until(() => !isJobActive(writerJobs.get()));
  return writerJobs.get();
}

const writing = fixtureModules.find((m) => m.section === "writing")!;
const listeningRouter = fixtureModules.find((m) => m.section === "listening" && m.module === "router")!;
const listeningLower = fixtureModules.find((m) => m.section === "listening" && m.module === "lower")!;

describe("a generation run", { timeout: 300_000 }, () => {
  it("writes the writing section into two sets grouped as an exam, checked by another company's AI", async () => {
    const state = await runJob(generation(["writing"]));
    expect(state.error).toBeNull();
    expect(state.status).toBe("done");
    const { examId, testIds } = state.result as { examId: number; testIds: number[] };
    expect(testIds).toHaveLength(2);
    const exam = await getExam(examId);
    expect(exam.title).toMatch(/^TOEFL 모의고사 \d{4}-\d\d-\d\d \d\d:\d\d$/);
    expect(exam.tests.map((t) => t.id)).toEqual(testIds);
    for (const id of testIds) {
      const generated = await getSetGeneration<GenerationOptions>(id);
      expect(generated).toMatchObject({ topic: "(AI가 고름)", band: 0, provider: "claude-cli", model: "opus" });
      expect(generated!.options).toMatchObject({ exam: "toefl", sections: ["writing"], references: false, trendCheckedAt: freshBrief.checkedAt });
      const record = readVerificationReport(generated!.options.record);
      expect(record).toMatchObject({ status: "sellable", checker: { provider: "codex-cli", company: "OpenAI" } });
      expect(generated!.options.verification).toEqual([expect.objectContaining({ section: "writing", cross: true, checker: "Codex CLI" })]);
    }
    const asks = tools.asks();
    expect(asks.map((a) => `${a.tool}:${a.role}`)).toEqual([
      "claude:writer",
      "claude:proofreader",
      "claude:solver",
      "codex:blindSolver",
      "codex:reviewer",
    ]);
    expect(asks.every((a) => a.matched)).toBe(true);
    expect(await loadGenerationCheckpoint()).toBeNull();
    expect((state.reports as { section: string; cross: boolean }[]).map((r) => [r.section, r.cross])).toEqual([["writing", true]]);
  });

  it("writes reading alone into one set with no exam, with the learner's topics and reference text", async () => {
    await (await getDatabase()).execute("INSERT INTO reference_doc (name, body, enabled) VALUES ('notes', 'Tidal energy notes', 1)");
    const state = await runJob(generation(["reading"], { topics: "  marine science ", useRefs: true }));
    expect(state.error).toBeNull();
    expect(state.result).toMatchObject({ examId: null, testIds: [expect.any(Number)] });
    const sets = await listSets();
    expect(sets.map((s) => s.kind)).toEqual(["reading"]);
    const writes = tools.asks().filter((a) => a.role === "writer");
    expect(writes.map((a) => a.firstLine)).toEqual(fixtureModules.filter((m) => m.section === "reading").map(moduleLine));
    expect(writes[0].prompt).toContain("# Preferred topics\nmarine science");
    expect(writes[0].prompt).toContain("<reference_material>\n## Document · notes\nTidal energy notes");
    expect(writes[0].prompt).toContain("# 최신 출제 동향 (ETS 공식 사이트");
    const generated = await getSetGeneration<GenerationOptions>(sets[0].id);
    expect(generated).toMatchObject({ topic: "marine science", options: { references: true, sections: ["reading"] } });
  });

  it("resumes after a failure in listening's lower module without asking for finished parts again", async () => {
    tools.setPlans([{ id: "lower-write", role: "writer", firstLine: moduleLine(listeningLower), action: "fail" }]);
    const failed = await runJob(generation(["reading", "listening"]));
    expect(failed.status).toBe("failed");
    const checkpoint = await loadGenerationCheckpoint<unknown, { parts: { section: string; module?: string }[] }>();
    expect(checkpoint?.progress.parts.map((p) => `${p.section}.${p.module}`)).toEqual([
      "reading.router",
      "reading.lower",
      "reading.upper",
      "listening.router",
    ]);
    tools.reset();
    // The form now asks for something else; the stored request wins.
    const resumed = await runJob(generation(["writing"], { resume: true }));
    expect(resumed.error).toBeNull();
    expect(resumed.status).toBe("done");
    const writes = tools.asks().filter((a) => a.role === "writer" && a.firstLine.startsWith("Write the "));
    expect(writes.map((a) => a.firstLine)).toEqual([moduleLine(listeningLower), moduleLine(fixtureModules[5])]);
    const lowerPrompt = writes[0].prompt;
    expect(lowerPrompt).toContain("# Already used in the other modules of this set");
    for (const item of listeningRouter.section === "listening" ? listeningRouter.listening : []) expect(lowerPrompt).toContain(`- ${item.title}`);
    expect((await listSets()).map((s) => s.kind).sort()).toEqual(["listening", "reading"]);
    expect(await loadGenerationCheckpoint()).toBeNull();
  });

  it("ends the running tool's process group on a cancel and keeps the finished parts", async () => {
    tools.setPlans([{ id: "slow", role: "proofreader", module: moduleLine(fixtureModules[1]), action: "sleep", seconds: 60 }]);
    writerJobs.start(generation(["reading"]));
    await until(() => tools.asks().some((a) => a.plan === "slow"));
    const slow = tools.asks().find((a) => a.plan === "slow")!;
    expect(() => process.kill(-slow.pgid, 0)).not.toThrow();
    const cancelledAt = Date.now();
    expect(writerJobs.cancel()).toBe(true);
    await until(() => writerJobs.get().status === "cancelled", 5_000);
    expect(Date.now() - cancelledAt).toBeLessThan(5_000);
    expect(() => process.kill(-slow.pgid, 0)).toThrow(/ESRCH/);
    const checkpoint = await loadGenerationCheckpoint<unknown, { parts: { module?: string }[] }>();
    expect(checkpoint?.progress.parts.map((p) => p.module)).toEqual(["router"]);
    expect(await listSets()).toEqual([]);
  });
});

/** The stored record and check lines of each saved set of a finished run. */
async function storedOptions(state: ReturnType<typeof writerJobs.get>): Promise<GenerationOptions[]> {
  const { testIds } = state.result as { testIds: number[] };
  return Promise.all(testIds.map(async (id) => (await getSetGeneration<GenerationOptions>(id))!.options));
}

function missedUnits(options: GenerationOptions, criterion: string): string[] {
  const missed = readVerificationReport(options.record)?.criteria.find((c) => c.id === criterion)?.missed ?? [];
  return missed.map((m) => (m.module ? `${m.module} ${m.unit}` : m.unit));
}

describe("a run that drops a unit", { timeout: 300_000 }, () => {
  it("names the Build a Sentence items in its notes, record and check line by their numbers in the saved set", async () => {
    const written: WritingDraft = structuredClone(writingDraft);
    written.build[2] = { context: "Are you coming to the review?", chunks: ["definitely"], distractor: "" };
    written.build[4] = { context: "The cafeteria has a new menu.", chunks: ["have you", "tried", "the new dishes"], distractor: "" };
    written.build[7] = { context: "Why were you late this morning?", chunks: ["the bus was", "delayed by", "heavy traffic"], distractor: "were" };
    const kept = { ...written, build: written.build.filter((_, i) => i !== 2) };
    tools.prependReplies(moduleReplies({ section: "writing", writing: written }, { section: "writing", writing: kept }, ["W9"]));
    const state = await runJob(generation(["writing"]));
    expect(state.error).toBeNull();
    const [report] = state.reports as SectionReport[];
    // Items 5, 8 and 9 of the draft are items 4, 7 and 8 of the saved set; the dropped third keeps its id.
    const [sentences] = await Promise.all((state.result as { testIds: number[] }).testIds.map(async (id) => JSON.parse((await getSetSource(id))!) as PracticeSet));
    const questions = sentences.passages[0].groups[0].questions;
    expect(questions).toHaveLength(9);
    expect([4, 7, 8].map((n) => questions[n - 1].prompt)).toEqual([4, 7, 8].map((i) => written.build[i].context));
    expect(report.notes).toEqual(
      expect.arrayContaining([
        "W3: Build a Sentence에는 단어 덩어리가 두 개 이상 필요합니다.",
        "W4: 4-7 chunks to place (now 3)",
        "W7: 4-7 chunks to place (now 3)",
        'SECTION: give words already in place ("given") in 2-6 of the 9 items (now 1)',
      ]),
    );
    expect(report.notes.filter((note) => note.includes("chunks to place")).map((note) => note.split(":")[0])).toEqual(["W4", "W7"]);
    expect(report).toMatchObject({ flagged: ["W8"], dropped: ["W3"] });
    const line = verificationLine(report);
    expect(line).toContain("애매 표시 W8");
    expect(line).toContain("제외 W3");
    for (const options of await storedOptions(state)) {
      expect(missedUnits(options, "W1")).toEqual(["W4", "W7", "SECTION"]);
      // The line a set file carries is the one the result view shows.
      expect(options.verification).toEqual([expect.objectContaining({ section: "writing", line })]);
    }
  });

  it("names a two-stage section's units by the saved set after a stage-1 text is dropped", async () => {
    const written: ReadingDraft = structuredClone(readingRouterDraft);
    written.daily[0] = { ...written.daily[0], questions: [] };
    written.daily[1] = {
      ...written.daily[1],
      text: "Hi everyone, we will meet in front of the student center at nine o'clock on Saturday for the photography club trip. Please bring a camera or phone and some water. If you cannot come, reply to this message by Thursday. See you soon, Mina",
    };
    const kept = { ...written, daily: [written.daily[1]] };
    tools.prependReplies(moduleReplies({ section: "reading", module: "router", reading: written }, { section: "reading", module: "router", reading: kept }, ["D2.1"]));
    const state = await runJob(generation(["reading"]));
    expect(state.error).toBeNull();
    const [report] = state.reports as SectionReport[];
    const [options] = await storedOptions(state);
    // The draft's second daily text is the set's first.
    expect(report.notes).toContain("1단계 D1: 문항이 하나 이상 필요합니다.");
    expect(report.notes).toContainEqual(expect.stringMatching(/^1단계 D1: .*a text with 3 questions has 90-150 words \(now \d+\)/));
    expect(report.notes.filter((note) => note.startsWith("1단계 D2"))).toEqual([]);
    expect(missedUnits(options, "R5")).toEqual(["router D1"]);
    expect(report).toMatchObject({ flagged: ["1단계 D1.1"], dropped: ["1단계 D1"] });
    expect(options.verification).toEqual([expect.objectContaining({ section: "reading", line: verificationLine(report) })]);
    expect(verificationLine(report)).toContain("애매 표시 1단계 D1.1");
  });
});

describe("saving a run", { timeout: 300_000 }, () => {
  it("removes the sets it stored when the third save fails and keeps the checkpoint for a resume", async () => {
    const db = await getDatabase();
    await db.execute(
      "CREATE TRIGGER refuse_third BEFORE INSERT ON test WHEN NEW.title LIKE 'Writing: Missed field trip%' BEGIN SELECT RAISE(ABORT, 'disk full'); END",
    );
    const failed = await runJob(generation(["reading", "writing"]));
    expect(failed.status).toBe("failed");
    expect(failed.error).toMatch(/^만든 세트를 저장하지 못했습니다: .*disk full/);
    expect(failed.error).toContain(" 먼저 저장된 세트 2개는 지웠습니다. 만든 문항은 남아 있어 '이어 만들기'로 다시 저장할 수 있습니다.");
    expect(await listSets()).toEqual([]);
    expect((await loadGenerationCheckpoint<unknown, { parts: unknown[] }>())?.progress.parts).toHaveLength(4);
    await db.execute("DROP TRIGGER refuse_third");
    tools.reset();
    const resumed = await runJob(generation(["reading", "writing"], { resume: true }));
    expect(resumed.error).toBeNull();
    expect(tools.asks()).toEqual([]);
    expect((await listSets()).map((s) => s.kind).sort()).toEqual(["reading", "writing", "writing"]);
  });

  it("leaves out a set the validator refuses, saves the other and clears the checkpoint", async () => {
    tools.prependReplies([{ role: "writer", firstLine: moduleLine(writing), text: JSON.stringify({ ...writing.writing, build: [] }) }]);
    const state = await runJob(generation(["writing"]));
    expect(state.error).toBeNull();
    expect(state.status).toBe("done");
    expect(state.result).toMatchObject({ examId: null, testIds: [expect.any(Number)] });
    expect((await listSets()).map((s) => s.title)).toEqual(["Writing: Missed field trip / Homework in schools"]);
    const [report] = state.reports as SectionReport[];
    expect(report.notes).toContainEqual(expect.stringMatching(/^Writing: Build a Sentence \d{4}-\d\d-\d\d \d\d:\d\d: passages\[0\]\.groups\[0\]: 문항이 하나 이상 필요합니다\.$/));
    expect(await loadGenerationCheckpoint()).toBeNull();
  });

  it("drops the units an earlier run left unsaveable, saves the rest on resume and does not fail again", async () => {
    const parts = fixtureModules
      .filter((m) => m.section === "reading" || m.section === "writing")
      .map((m) => {
        const draft = structuredClone(m.section === "reading" ? m.reading : m.section === "writing" ? m.writing : null)!;
        if ("daily" in draft && m.module === "router") draft.daily[0].questions = [];
        if ("build" in draft) draft.build[3] = { context: "Are you coming?", chunks: ["definitely"], distractor: "" };
        return { section: m.section, ...(m.module ? { module: m.module } : {}), draft, checked: null, waiting: "두 번째 검증 AI를 고르지 않았습니다.", rounds: 0, audio: null, counts: {} };
      });
    await saveGenerationCheckpoint({ sections: ["reading", "writing"], topics: "", useRefs: false, speech: false }, { parts });
    const resumed = await runJob(generation(["reading", "writing"], { resume: true }));
    expect(resumed.error).toBeNull();
    expect(resumed.status).toBe("done");
    expect(tools.asks().filter((a) => a.role !== "trend")).toEqual([]);
    const reports = resumed.reports as SectionReport[];
    expect(reports.map((r) => [r.section, r.dropped, r.notes])).toEqual([
      // A two-stage section names its units with their module.
      ["reading", ["1단계 D1"], ["1단계 D1: 문항이 하나 이상 필요합니다."]],
      ["writing", ["W4"], ["W4: Build a Sentence에는 단어 덩어리가 두 개 이상 필요합니다."]],
    ]);
    const { examId, testIds } = resumed.result as { examId: number; testIds: number[] };
    expect(testIds).toHaveLength(3);
    expect((await getExam(examId)).tests.map((t) => t.id)).toEqual(testIds);
    expect(await loadGenerationCheckpoint()).toBeNull();
    tools.reset();
    const again = await runJob(generation(["writing"], { resume: true }));
    expect(again.error).toBeNull();
    expect(again.status).toBe("done");
  });
});

describe("a core that ends while saving", { timeout: 120_000 }, () => {
  it("saves on resume, reusing the set stored before the crash", async () => {
    // Set titles carry the minute the generation first started; the resume comes two minutes later.
    vi.useFakeTimers({ toFake: ["Date"], now: new Date("2026-03-02T09:30:00Z") });
    storage.setItem(localStorageKeys.trend, JSON.stringify({ ...freshBrief, checkedAt: new Date().toISOString() }));
    const home = core.home;
    const crashing = core;
    let generationRecords = 0;
    globalThis.__quarrowTransport = {
      invoke: (cmd, args) => {
        const query = (args as { query?: string } | undefined)?.query ?? "";
        if (cmd === "sql|execute" && query.includes("INTO test_gen") && ++generationRecords === 1) {
          return crashing.invoke(cmd, args).then((value) => {
            crashing.child.kill("SIGKILL");
            return value;
          });
        }
        return crashing.invoke(cmd, args);
      },
      listen: (event, handler) => crashing.listen(event, handler),
    };
    try {
      const failed = await runJob(generation(["writing"]));
      expect(failed.status).toBe("failed");
      await crashing.close();
      core = await startCore(home);
      vi.setSystemTime(new Date("2026-03-02T09:32:00Z"));
      const before = await listSets();
      expect(before).toHaveLength(1);
      const resumed = await runJob(generation(["writing"], { resume: true }));
      expect(resumed.error).toBeNull();
      expect(resumed.status).toBe("done");
      const sets = await listSets();
      expect(sets).toHaveLength(2);
      expect((resumed.result as { testIds: number[] }).testIds.sort()).toEqual(sets.map((s) => s.id).sort());
      expect(sets.map((s) => s.id)).toContain(before[0].id);
      expect(sets.map((s) => s.title)).toContain("Writing: Build a Sentence 2026-03-02 09:30");
    } finally {
      vi.useRealTimers();
    }
  });
});
