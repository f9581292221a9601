import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { getDatabase } from "./db";
import {
  addPracticeEntry,
  deletePracticeEntry,
  listPracticeEntries,
  saveEntryFeedback,
  saveRecordingEvaluation,
  setEntryAudio,
  setEntryText,
  untranscribedBody,
} from "./entries";
import { storeSet } from "./testFixtures";

describe("practice entries through the real core", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless();
  });
  afterAll(() => core.dispose());

  it("records a recording, its audio and transcript, and replaces its feedback", async () => {
    const set = await storeSet("Speaking task", "speaking");
    const passageId = set.passages[0].id;
    const written = await addPracticeEntry(passageId, "First answer", 2, 30);
    const recorded = await addPracticeEntry(passageId, untranscribedBody, 0, 45);
    await setEntryAudio(recorded, "aud-0123456789abcdef0123456789abcdef.wav", 44);
    await setEntryText(recorded, "  two words  ");
    await saveEntryFeedback(recorded, "codex", "m1", { overall: 3.5, notes: "ok" } as { overall: number });
    await saveEntryFeedback(recorded, "gemini", "m2", { overall: 4 });

    const entries = await listPracticeEntries(set.id);
    expect(entries.map((e) => e.id)).toEqual([recorded, written]);
    expect(entries[0]).toMatchObject({
      passageId,
      body: "  two words  ",
      wordCount: 2,
      durationSec: 44,
      audio: "aud-0123456789abcdef0123456789abcdef.wav",
      feedback: { provider: "gemini", model: "m2", feedback: { overall: 4 } },
    });
    expect(entries[0].feedback?.createdAt).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(entries[1]).toMatchObject({ body: "First answer", wordCount: 2, durationSec: 30, audio: null, feedback: null });
    const db = await getDatabase();
    expect(await db.select("SELECT band FROM ai_feedback WHERE entry_id = $1", [recorded])).toEqual([{ band: 4 }]);

    await setEntryText(written, "   ");
    await deletePracticeEntry(recorded);
    const left = await listPracticeEntries(set.id);
    expect(left.map((e) => [e.id, e.wordCount])).toEqual([[written, 0]]);
    expect(await db.select("SELECT COUNT(*) AS n FROM ai_feedback WHERE entry_id = $1", [recorded])).toEqual([{ n: 0 }]);
  });

  it("stores a recording's body, words, seconds and audio in one insert", async () => {
    const set = await storeSet("Recorded task", "speaking");
    const name = "aud-fedcba9876543210fedcba9876543210.wav";
    const id = await addPracticeEntry(set.passages[0].id, untranscribedBody, 0, 12, name);
    const db = await getDatabase();
    expect(await db.select("SELECT body, word_count, duration_sec, audio FROM practice_entry WHERE id = $1", [id])).toEqual([
      { body: untranscribedBody, word_count: 0, duration_sec: 12, audio: name },
    ]);
  });

  it("stores a recording's transcript with its feedback in one write, or neither", async () => {
    const set = await storeSet("Evaluated task", "speaking");
    const id = await addPracticeEntry(set.passages[0].id, untranscribedBody, 0, 20, "aud-00112233445566778899aabbccddeeff.wav");
    // A feedback that cannot be stored (no provider) keeps the transcript out too.
    await expect(saveRecordingEvaluation(id, "three spoken words", null as unknown as string, "m", { overall: 3 })).rejects.toBe(
      "NOT NULL constraint failed: ai_feedback.provider",
    );
    expect((await listPracticeEntries(set.id))[0]).toMatchObject({ body: untranscribedBody, wordCount: 0, feedback: null });
    await saveRecordingEvaluation(id, "three spoken words", "gemini", "m", { overall: 3 });
    expect((await listPracticeEntries(set.id))[0]).toMatchObject({
      body: "three spoken words",
      wordCount: 3,
      feedback: { provider: "gemini", model: "m", feedback: { overall: 3 } },
    });
    // An empty transcript leaves the text as it is.
    await saveRecordingEvaluation(id, "", "codex", "m2", { overall: 4 });
    expect((await listPracticeEntries(set.id))[0]).toMatchObject({ body: "three spoken words", feedback: { provider: "codex" } });
  });

  it("lists an entry whose stored feedback is unreadable without feedback", async () => {
    const set = await storeSet("Writing task", "writing");
    const id = await addPracticeEntry(set.passages[0].id, "Essay", 1, 600);
    const db = await getDatabase();
    await db.execute("INSERT INTO ai_feedback (entry_id, provider, model, feedback_json) VALUES ($1, 'p', 'm', '{broken')", [id]);
    expect((await listPracticeEntries(set.id))[0]).toMatchObject({ id, feedback: null });
  });
});
