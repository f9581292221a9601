import { describe, expect, it } from "vitest";
import { exportFileName, exportManifest, passageAudio, type SetForExport } from "./exportSets";

const audio = (c: string) => `aud-${c.repeat(32)}.mp3`;
const setJson = (audios: (string | undefined)[]) => JSON.stringify({ title: "T", kind: "listening", passages: audios.map((a) => ({ audio: a, groups: [] })) });
const line = (section: string) => ({ section, checker: "Codex CLI", cross: true, line: "일치 3/3" });

describe("set-file export of written sets", () => {
  it("names each passage's archived audio once and nothing else", () => {
    const sets: SetForExport[] = [
      { json: setJson([audio("a"), undefined, "../../etc/passwd", audio("b")]), options: null },
      { json: setJson([audio("b"), "aud-short.mp3"]), options: null },
    ];
    expect(passageAudio(sets)).toEqual([audio("a"), audio("b")]);
  });

  it("writes one check line per section, the newest trend date and an exam only for several sets", () => {
    const now = new Date("2026-12-17T00:00:00Z");
    const writing: SetForExport[] = [
      { json: "{}", options: { verification: [line("writing")], trendCheckedAt: "2026-12-01T00:00:00Z" } },
      { json: "{}", options: { verification: [line("writing")], trendCheckedAt: "2026-12-09T00:00:00Z" } },
    ];
    expect(exportManifest(writing, "Writing pair", now)).toEqual({
      format: 1,
      app: "lintaVARNO",
      title: "Writing pair",
      createdAt: "2026-12-17T00:00:00.000Z",
      exam: { title: "Writing pair", band: null },
      origin: "ai",
      verification: [line("writing")],
      trendCheckedAt: "2026-12-09T00:00:00Z",
    });
    const single = exportManifest([{ json: "{}", options: null }], "One", now);
    expect(single.exam).toBeUndefined();
    expect(single).toMatchObject({ verification: [], trendCheckedAt: null });
  });

  it("makes a file name that paths accept", () => {
    expect(exportFileName('TOEFL 모의고사 2026-12-01 09:00 / "A"')).toBe("TOEFL 모의고사 2026-12-01 09 00 A.vrno");
    expect(exportFileName("  ")).toBe("세트.vrno");
  });
});
