// Written sets seeded straight through a fresh core before the page loads, as
// the set writer stores them: two Writing sets grouped into an exam, with their
// verification report.
import type { Headless } from "../test-support/headless";
import { createExam } from "../data/exams";
import { saveSet } from "../data/sets";
import { saveSetGeneration } from "../data/writerRecords";
import { validatePracticeSet } from "../model/validate";
import { buildSectionSets } from "../writer/builders";
import { writingDraft } from "../writer/fixtures/taskDrafts";
import { writingMeasures } from "../writer/measures";
import { buildVerificationReport, noCheckerReason, restateVerificationReport } from "../writer/verificationReport";

export const markup = '<img src="x" onerror="window.__injected = 1">';

/** Two written Writing sets grouped into an exam, their report holding AI text with markup. */
export async function seedWrittenExam(core: Headless): Promise<{ examId: number; ids: number[] }> {
  const saved = globalThis.__quarrowTransport;
  globalThis.__quarrowTransport = core;
  try {
    await core.invoke("sql|load", { db: "sqlite:vrno.db" });
    const built = buildSectionSets("writing", [{ writing: writingDraft }], "2026-12-01 09:00");
    const built0 = buildVerificationReport({
      section: "writing",
      measures: writingMeasures(writingDraft),
      waiting: noCheckerReason,
      audioPending: false,
      edited: false,
      writer: { provider: "claude-cli", model: "opus", company: "Anthropic" },
      checker: null,
      units: built.map((b) => b.units),
      rounds: 0,
    });
    const record = restateVerificationReport({
      ...built0,
      criteria: [{ ...built0.criteria[0], ok: false, value: `${markup} 문장 수`, missed: [{ unit: "W3", value: markup }] }, ...built0.criteria.slice(1)],
    });
    record.reasons.unshift(`AI 메모 ${markup}`);
    const options = {
      exam: "toefl",
      sections: ["writing"],
      references: false,
      trendCheckedAt: "2026-11-30T08:00:00.000Z",
      record,
      verification: [{ section: "writing", checker: "", cross: false, line: "일치 10/10" }],
    };
    const ids: number[] = [];
    for (const b of built) {
      const id = await saveSet(validatePracticeSet(b.test).test!, "ai");
      await saveSetGeneration(id, { topic: "(AI가 고름)", band: 0, provider: "claude-cli", model: "opus", options });
      ids.push(id);
    }
    const examId = await createExam("TOEFL 모의고사 2026-12-01 09:00", null, ids.map((testId, ord) => ({ testId, skill: "writing", ord })));
    return { examId, ids };
  } finally {
    globalThis.__quarrowTransport = saved;
  }
}
