import { describe, expect, it } from "vitest";
import { defaultAiSettings } from "../../ai/settings";
import { createJobStore } from "../../ai/jobStore";
import { describeWriterJob, generationPlan, writerJobSpec, writerStepText, type WriterJobInput } from "./writerJobs";

const settings = defaultAiSettings();
const generation = (sections: string[], geminiKey = false): WriterJobInput => ({ sections, topics: "", useRefs: false, settings, geminiKey });

describe("describing writer jobs", () => {
  it.each([
    [["speaking", "reading", "writing", "listening"], "TOEFL 모의고사 한 부", ["reading", "listening", "writing", "speaking"]],
    [["writing", "reading"], "Reading · Writing", ["reading", "writing"]],
    [["writing", "nonsense", "writing"], "Writing", ["writing"]],
  ])("a generation of %j is labelled %s", (sections, label, ordered) => {
    const described = describeWriterJob(generation(sections));
    expect(described.label).toBe(label);
    expect(described.sections).toEqual(ordered);
  });

  it("adds the audio phase only to spoken sections and only with a key", () => {
    const withKey = describeWriterJob(generation(["listening", "writing"], true));
    expect(withKey.planOf("listening").at(-1)).toEqual(["audio"]);
    expect(withKey.planOf("writing").at(-1)).toEqual(["repair", "remake"]);
    expect(describeWriterJob(generation(["listening"], false)).planOf("listening").flat()).not.toContain("audio");
    expect(generationPlan("speaking", true)).toHaveLength(9);
  });

  it("describes rechecks and audio jobs by the sections of their sets", () => {
    const tests = [
      { id: 3, kind: "speaking" as const },
      { id: 1, kind: "reading" as const },
      { id: 2, kind: "listening" as const },
    ];
    const recheck = describeWriterJob({ kind: "recheck", tests, settings });
    expect(recheck).toMatchObject({ label: "검증 다시 하기", sections: ["reading", "listening", "speaking"] });
    expect(recheck.planOf("reading")).toEqual([["second"]]);
    const audio = describeWriterJob({ kind: "audio", tests, settings });
    expect(audio).toMatchObject({ label: "음성 만들기", sections: ["listening", "speaking"] });
    expect(audio.planOf("listening")).toEqual([["audio"]]);
  });

  it("writes the step text from the section and stage labels", () => {
    expect(writerStepText("listening", "second")).toBe("Listening · 두 번째 AI 검사");
    expect(writerStepText("writing", "done")).toBe("Writing · 완료");
  });
});

describe("the writer's job spec in a store", () => {
  it("runs the body of the input's kind and counts percent up to 95 before saving", async () => {
    const ran: string[] = [];
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const body = (kind: string) => async (_input: unknown, context: { onProgress: (s: string, st: string) => void; onSaving: () => void }) => {
      ran.push(kind);
      context.onProgress("reading", "done");
      await held;
      context.onSaving();
      return { reports: [], result: { examId: null, testIds: [] } };
    };
    const spec = writerJobSpec(async () => ({ generation: body("generation"), recheck: body("recheck"), audio: body("audio") }));
    const store = createJobStore({ ...spec, cancel: async () => {}, end: async () => {} });
    store.start({ kind: "recheck", tests: [{ id: 1, kind: "reading" }], settings });
    await expect.poll(() => store.get().percent).toBe(95);
    expect(store.get().step).toBe("Reading · 완료");
    release();
    await expect.poll(() => store.get().status).toBe("done");
    expect(ran).toEqual(["recheck"]);
    expect(store.get().percent).toBe(100);
  });
});
