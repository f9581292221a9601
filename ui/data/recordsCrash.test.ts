// The page's own record writes with the core killed at every step: after each
// request is sent and after each reply. A restarted core holds the record whole
// or not at all, and doing it again leaves exactly one whole record.
import { rmSync } from "node:fs";
import { afterAll, describe, expect, it, vi } from "vitest";
import { Headless, installHeadless } from "../test-support/headless";
import type { Transport } from "./bridge";

type Step = { request: number; after: "sent" | "answered" };

const stepOf = (k: number): Step => ({ request: k >> 1, after: k % 2 === 0 ? "sent" : "answered" });

/** A transport over `core` that kills it with SIGKILL at `step` of the calls it carries. */
function killingTransport(core: Headless, step: Step): { transport: Transport; killed: () => boolean } {
  let requests = 0;
  let killed = false;
  const kill = () => {
    killed = true;
    core.child.kill("SIGKILL");
  };
  const transport: Transport = {
    invoke(cmd, args) {
      const index = requests++;
      const reply = core.invoke(cmd, args);
      if (index === step.request && step.after === "sent") kill();
      return reply.then((value) => {
        if (index === step.request && step.after === "answered") kill();
        return value;
      });
    },
    listen: (event, handler) => core.listen(event, handler),
  };
  return { transport, killed: () => killed };
}

/** A core on `home` with fresh page modules, so the first data access loads the database again. */
async function restart(home?: string) {
  vi.resetModules();
  const core = installHeadless(home ? { home } : {});
  return { core, ...(await pageModules()) };
}

async function pageModules() {
  return {
    attempts: await import("./attempts"),
    db: await import("./db"),
    drafts: await import("./drafts"),
    exams: await import("./exams"),
    fixtures: await import("./testFixtures"),
  };
}

type Page = Awaited<ReturnType<typeof pageModules>>;

/**
 * Runs `write` with fresh modules over a core that is killed at `step`; false
 * when the write ended before the step came (every step has been tried).
 */
async function writeKilledAt(home: string, step: Step, write: (page: Page) => Promise<unknown>): Promise<boolean> {
  vi.resetModules();
  const core = new Headless({ home });
  const { transport, killed } = killingTransport(core, step);
  globalThis.__quarrowTransport = transport;
  const exited = new Promise((resolve) => core.child.once("exit", resolve));
  await write(await pageModules()).catch(() => undefined);
  if (!killed()) {
    await core.close();
    return false;
  }
  await exited;
  return true;
}

const cores: Headless[] = [];

interface Round {
  /** The page's write that the core is killed in. */
  write: (page: Page) => Promise<unknown>;
  /** Checks the restarted core, does the write again where the learner would, and names what it found. */
  check: (page: Page) => Promise<"none" | "whole">;
}

/** Prepares a round for every step k, until the write ends before its step; answers what the checks found. */
async function atEveryStep(prepare: (page: Page, k: number) => Promise<Round>): Promise<Set<string>> {
  let page = await restart();
  cores.push(page.core);
  const home = page.core.home;
  const outcomes = new Set<string>();
  for (let k = 0; ; k++) {
    const round = await prepare(page, k);
    await page.core.close();
    const killed = await writeKilledAt(home, stepOf(k), round.write);
    page = await restart(home);
    cores.push(page.core);
    outcomes.add(await round.check(page));
    if (!killed) return outcomes;
  }
}

describe("records written while the core is killed", { timeout: 180_000 }, () => {
  afterAll(async () => {
    for (const core of cores) await core.close().catch(() => undefined);
    for (const home of new Set(cores.map((core) => core.home))) rmSync(home, { recursive: true, force: true });
  });

  it("an attempt is stored with all its responses and without its draft, or not at all with its draft kept", async () => {
    const outcomes = await atEveryStep(async (page, k) => {
      const set = await page.fixtures.storeSet(`Killed attempt ${k}`, "reading", 10);
      const questions = set.passages[0].groups[0].questions;
      const answers = Object.fromEntries(questions.map((q) => [q.id, "A"]));
      await page.drafts.saveDraft(set.id, { answers, flagged: [], marked: null, passageIdx: 0, elapsedSec: 30 });
      const responses = questions.map((q, i) => ({ questionId: q.id, userAnswer: "A", isCorrect: i % 2 === 0 }));
      const submit = (p: Page) => p.attempts.saveAttempt(set.id, 30, 5, 3.5, responses);
      const check = async (p: Page) => {
        const db = await p.db.getDatabase();
        const stored = () =>
          db.select<{ n: number }>(
            "SELECT (SELECT COUNT(*) FROM response r WHERE r.attempt_id = a.id) AS n FROM attempt a WHERE a.test_id = $1",
            [set.id],
          );
        const found = await stored();
        const draft = await p.drafts.loadDraft(set.id);
        if (found.length === 0) {
          expect(draft?.answers).toEqual(answers);
          await submit(p); // the learner submits the kept draft again
        } else expect(draft).toBeNull();
        expect(await stored()).toEqual([{ n: questions.length }]);
        expect(await p.drafts.loadDraft(set.id)).toBeNull();
        return found.length === 0 ? "none" : "whole";
      };
      return { write: submit, check };
    });
    expect([...outcomes].sort()).toEqual(["none", "whole"]);
  });

  it("an imported exam is stored with all its members or not at all, and importing again finds or makes exactly one", async () => {
    const outcomes = await atEveryStep(async (page, k) => {
      const kinds = ["reading", "listening", "writing"] as const;
      const sets = [];
      for (const kind of kinds) sets.push(await page.fixtures.storeSet(`Killed exam ${k} ${kind}`, kind));
      const ids = sets.map((s) => s.id);
      const members = sets.map((s, ord) => ({ testId: s.id, skill: kinds[ord], ord }));
      // The import's own grouping: an exam with exactly these sets, or a new one.
      const group = async (p: Page) => (await p.exams.findExamForSets(ids)) ?? (await p.exams.createExam(`Mock ${k}`, 4, members));
      const check = async (p: Page) => {
        const db = await p.db.getDatabase();
        const placeholders = ids.map((_, i) => `$${i + 1}`).join(", ");
        const exams = () =>
          db.select<{ id: number; members: string }>(
            `SELECT e.id, (SELECT group_concat(x.test_id) FROM (SELECT test_id FROM exam_test WHERE exam_id = e.id ORDER BY ord) x) AS members
             FROM exam e WHERE e.title = $${ids.length + 1}
                OR EXISTS (SELECT 1 FROM exam_test et WHERE et.exam_id = e.id AND et.test_id IN (${placeholders}))`,
            [...ids, `Mock ${k}`],
          );
        const found = await exams();
        if (found.length > 0) expect(found).toEqual([{ id: found[0].id, members: ids.join(",") }]);
        const examId = await group(p); // the learner imports the file again
        expect(await exams()).toEqual([{ id: found[0]?.id ?? examId, members: ids.join(",") }]);
        expect(examId).toBe(found[0]?.id ?? examId);
        return found.length === 0 ? "none" : "whole";
      };
      return { write: group, check };
    });
    expect([...outcomes].sort()).toEqual(["none", "whole"]);
  });
});
