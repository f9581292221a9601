import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { getDatabase } from "../data/db";
import { saveSet } from "../data/sets";
import { getSetGeneration, saveSetGeneration } from "../data/writerRecords";
import { validatePracticeSet } from "../model/validate";
import { buildSectionSets } from "../writer/builders";
import type { ModuleDraft } from "../writer/drafts";
import { speakingDraft, writingDraft } from "../writer/fixtures/taskDrafts";
import { speakingMeasures, writingMeasures } from "../writer/measures";
import { audioPendingReason, buildVerificationReport, editedReason, noCheckerReason, readVerificationReport } from "../writer/verificationReport";
import { buildEditedSets, editedReport, loadEditableSets, saveEditedSets, type EditableSets } from "./editedSets";

const writer = { provider: "claude-cli", model: "opus", company: "Anthropic" };
const audio = (n: number) => `aud-${String(n).padStart(32, "0")}.mp3`;

function speakingEditable(withAudio: boolean): EditableSets {
  const [built] = buildSectionSets("speaking", [{ speaking: speakingDraft }], "2026-12-01 09:00");
  const test = withAudio ? { ...built.test, passages: built.test.passages.map((p, i) => ({ ...p, audio: audio(i) })) } : built.test;
  const report = buildVerificationReport({
    section: "speaking", measures: speakingMeasures(speakingDraft), waiting: noCheckerReason, audioPending: !withAudio, edited: false,
    writer, checker: null, units: [built.units], rounds: 0,
  });
  return { section: "speaking", originals: [{ id: 1, test }], drafts: [{ section: "speaking", speaking: speakingDraft }], report };
}

describe("building edited sets", () => {
  it("keeps the audio of passages whose text is unchanged and marks the report edited", () => {
    const editable = speakingEditable(true);
    const sentences = [...speakingDraft.repeat.sentences];
    sentences[1] = "Please keep your student card with you at all times.";
    const drafts: ModuleDraft[] = [{ section: "speaking", speaking: { ...speakingDraft, repeat: { ...speakingDraft.repeat, sentences } } }];
    const [set] = buildEditedSets(editable, drafts, new Date());
    expect(set.test.title).toBe(editable.originals[0].test.title);
    expect(set.test.passages.map((p) => p.audio ?? null)).toEqual(
      editable.originals[0].test.passages.map((p, i) => (i === 1 ? null : p.audio)),
    );
    const report = editedReport(editable.report, [set]);
    expect(report).toMatchObject({ edited: true, audioPending: true, status: "pending" });
    expect(report.reasons).toEqual(expect.arrayContaining([audioPendingReason, editedReason]));
  });

  it("refuses a draft that no longer makes a valid set, naming the set and its first error", () => {
    const editable = speakingEditable(false);
    const drafts: ModuleDraft[] = [{ section: "speaking", speaking: { ...speakingDraft, repeat: { ...speakingDraft.repeat, sentences: [] }, interview: { ...speakingDraft.interview, questions: [] } } }];
    expect(() => buildEditedSets(editable, drafts, new Date())).toThrow(
      new RegExp(`^편집한 세트를 저장하지 못했습니다: ${editable.originals[0].test.title.replace(/[()/]/g, ".")}: .`),
    );
  });
});

describe("saving edited sets through the real core", () => {
  let core: Headless;
  beforeAll(() => {
    core = installHeadless();
  });
  afterAll(async () => {
    await core.dispose();
  });

  it("stores a new set beside the originals, leaves an unchanged one of the pair alone and says when nothing changed", async () => {
    const built = buildSectionSets("writing", [{ writing: writingDraft }], "2026-12-01 09:00");
    const record = buildVerificationReport({
      section: "writing", measures: writingMeasures(writingDraft), waiting: noCheckerReason, audioPending: false, edited: false,
      writer, checker: null, units: built.map((b) => b.units), rounds: 0,
    });
    const ids: number[] = [];
    for (const b of built) {
      const id = await saveSet(validatePracticeSet(b.test).test!, "ai");
      await saveSetGeneration(id, { topic: "campus", band: 0, provider: "claude-cli", model: "opus", options: { record, trendCheckedAt: null } });
      ids.push(id);
    }
    const editable = await loadEditableSets(ids.map((id) => ({ id, kind: "writing" as const })));
    await expect(saveEditedSets(editable, editable.drafts)).rejects.toThrow("바뀐 내용이 없습니다.");

    const draft = editable.drafts[0] as Extract<ModuleDraft, { section: "writing" }>;
    const edited: ModuleDraft[] = [{ ...draft, writing: { ...draft.writing, email: { ...draft.writing.email, subject: "A new subject" } } }];
    const [newId] = await saveEditedSets(editable, edited);
    const db = await getDatabase();
    expect((await db.select<{ id: number }>("SELECT id FROM test ORDER BY id")).map((r) => r.id)).toEqual([...ids, newId]);
    const generation = await getSetGeneration<{ record: unknown; trendCheckedAt: null }>(newId);
    expect(generation).toMatchObject({ topic: "campus", provider: "claude-cli", options: { trendCheckedAt: null } });
    expect(readVerificationReport(generation!.options.record)).toMatchObject({ edited: true, status: "pending" });
    const original = await getSetGeneration<{ record: unknown }>(ids[1]);
    expect(readVerificationReport(original!.options.record)?.edited).toBeUndefined();
  });
});
