// Submitting a test when the study database cannot grow: the player shows its
// prefix with the core's Korean text, and neither a torn attempt nor a lost
// draft is left behind.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { errorText } from "../common/errorText";
import { saveAttempt } from "../data/attempts";
import { getDatabase } from "../data/db";
import { loadDraft, saveDraft } from "../data/drafts";
import { storeSet } from "../data/testFixtures";
import { installHeadless, type Headless } from "../test-support/headless";
import { initialPlayerState, playerReducer, type PlayerAction, type PlayerEffect, type PlayerState } from "./playerModel";

/** The reducer's state and effects after the actions, in order. */
const play = (from: PlayerState, ...actions: PlayerAction[]) =>
  actions.reduce<{ state: PlayerState; effects: PlayerEffect[] }>((done, action) => {
    const step = playerReducer(done.state, action);
    return { state: step.state, effects: [...done.effects, ...step.effects] };
  }, { state: from, effects: [] });

describe("a submitted test on a full disk", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless();
  });
  afterAll(() => core.dispose());

  it("reads 기록 저장 실패 with the learner's words for a full disk and keeps the draft", async () => {
    const set = await storeSet("Full disk", "reading", 40);
    const questions = set.passages[0].groups[0].questions;
    // Long answers, so the responses need pages the database may not take.
    const answers: PlayerAction[] = questions.map((q) => ({ type: "answer", questionId: q.id, text: "A".repeat(20_000) }));
    const submitted = play(initialPlayerState, { type: "setLoaded", set }, { type: "noDraft" }, ...answers, { type: "submit" });
    const store = submitted.effects.find((e) => e.type === "storeAttempt");
    if (store?.type !== "storeAttempt" || !store.draft) throw new Error("no attempt to store");
    await saveDraft(set.id, store.draft);

    // SQLite's own limit on the file's pages gives its full-database code for real.
    const db = await getDatabase();
    const [{ page_count }] = await db.select<{ page_count: number }>("PRAGMA page_count");
    await db.execute(`PRAGMA max_page_count = ${page_count}`);
    let failure: unknown = null;
    try {
      await saveAttempt(store.setId, store.elapsed, store.correct, store.band, store.responses);
    } catch (e) {
      failure = e;
    } finally {
      await db.execute("PRAGMA max_page_count = 1073741823");
    }
    const shown = play(submitted.state, { type: "saveFailed", what: "attempt", message: errorText(failure) }).state.resultError;
    expect(shown).toBe("기록 저장 실패: 저장 공간이 부족합니다. 공간을 비운 뒤 다시 시도하세요.");
    expect(await db.select("SELECT COUNT(*) AS n FROM attempt WHERE test_id = $1", [set.id])).toEqual([{ n: 0 }]);
    expect(await db.select("SELECT COUNT(*) AS n FROM response")).toEqual([{ n: 0 }]);
    expect((await loadDraft(set.id))?.answers).toEqual(store.draft.answers);

    // With room again the same submission is stored whole and ends the draft.
    const id = await saveAttempt(store.setId, store.elapsed, store.correct, store.band, store.responses);
    expect(await db.select("SELECT COUNT(*) AS n FROM response WHERE attempt_id = $1", [id])).toEqual([{ n: questions.length }]);
    expect(await loadDraft(set.id)).toBeNull();
  });
});
