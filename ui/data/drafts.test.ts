import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { DraftReadError, getDatabase } from "./db";
import { deleteDraft, loadDraft, saveDraft } from "./drafts";
import { storeSet } from "./testFixtures";

describe("drafts through the real core", () => {
  let core: Headless;
  let setId: number;
  beforeAll(async () => {
    core = installHeadless();
    setId = (await storeSet("Drafted")).id;
  });
  afterAll(() => core.dispose());

  async function storedRow() {
    const db = await getDatabase();
    return (await db.select<Record<string, unknown>>("SELECT * FROM practice_draft WHERE test_id = $1", [setId]))[0];
  }

  async function writeRaw(answers: string, flagged = "[]", marked: string | null = null) {
    const db = await getDatabase();
    await db.execute(
      "INSERT OR REPLACE INTO practice_draft (test_id, answers_json, flagged_json, marked_json) VALUES ($1, $2, $3, $4)",
      [setId, answers, flagged, marked],
    );
  }

  it("stores the stage first under \"0\" and loads it back apart from the answers", async () => {
    await saveDraft(setId, {
      answers: { "12": "B", "3": "A" },
      stage: { path: "upper", routerSec: 410 },
      flagged: [3],
      marked: { "7": "<p><mark>x</mark></p>" },
      passageIdx: 1,
      elapsedSec: 415,
    });
    const row = await storedRow();
    expect(row).toMatchObject({
      answers_json: '{"0":"{\\"path\\":\\"upper\\",\\"routerSec\\":410}","3":"A","12":"B"}',
      flagged_json: "[3]",
      marked_json: '{"7":"<p><mark>x</mark></p>"}',
      passage_idx: 1,
      elapsed_sec: 415,
    });
    const draft = await loadDraft(setId);
    expect(draft).toEqual({
      answers: { "3": "A", "12": "B" },
      stage: { path: "upper", routerSec: 410 },
      flagged: [3],
      marked: { "7": "<p><mark>x</mark></p>" },
      passageIdx: 1,
      elapsedSec: 415,
      updatedAt: row.updated_at,
    });
  });

  it("replaces the draft on the next save; without a stage nothing sits under \"0\"", async () => {
    await saveDraft(setId, { answers: { "0": "stale", "5": "C" }, flagged: [], marked: null, passageIdx: 0, elapsedSec: 20 });
    const row = await storedRow();
    expect(row).toMatchObject({ answers_json: '{"5":"C"}', marked_json: null, elapsed_sec: 20 });
    const draft = await loadDraft(setId);
    expect(draft).not.toHaveProperty("stage");
    expect(draft?.marked).toBeNull();
  });

  it("keeps only number entries of the flags", async () => {
    await writeRaw('{"4":"A"}', '[4, "5", null, 6]');
    expect((await loadDraft(setId))?.flagged).toEqual([4, 6]);
  });

  it.each([
    ["answers null", "null", "[]", null, "임시저장한 풀이를 읽지 못했습니다 (형식이 맞지 않습니다)"],
    ["answers a number", "5", "[]", null, "임시저장한 풀이를 읽지 못했습니다 (형식이 맞지 않습니다)"],
    ["flags an object", "{}", "{}", null, "임시저장한 풀이를 읽지 못했습니다 (형식이 맞지 않습니다)"],
    ["highlights a string", "{}", "[]", '"x"', "임시저장한 풀이를 읽지 못했습니다 (형식이 맞지 않습니다)"],
  ])("refuses a malformed row: %s", async (_name, answers, flagged, marked, message) => {
    await writeRaw(answers, flagged, marked);
    const failure = await loadDraft(setId).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(DraftReadError);
    expect((failure as Error).message).toBe(message);
  });

  it("refuses a stage text that is not JSON, with the parser's message", async () => {
    await writeRaw('{"0":"{path","4":"A"}');
    const failure = await loadDraft(setId).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(DraftReadError);
    expect((failure as Error).message).toMatch(/^임시저장한 풀이를 읽지 못했습니다 \(.*JSON.*\)$/);
  });

  it("deletes the draft; a set without a draft loads null", async () => {
    await writeRaw('{"4":"A"}');
    await deleteDraft(setId);
    expect(await loadDraft(setId)).toBeNull();
  });
});
