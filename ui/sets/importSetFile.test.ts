import { rmSync } from "node:fs";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { getDatabase } from "../data/db";
import { saveSet } from "../data/sets";
import type { Transport } from "../data/bridge";
import { installHeadless, type Headless } from "../test-support/headless";
import { fiveErrorSet, questionSet, setFileFolder, taskSet, writeSetFile, type SetFileSpec } from "../test-support/setFile";
import { newerSetFileMessage } from "./importLabels";
import {
  importSetFile,
  openSetFileContents,
  pickSetFile,
  readSetFile,
  setFileHeading,
  setFileSummaryLine,
  unknownSetFileFormatMessage,
  verificationSummary,
  type SetManifest,
} from "./importSetFile";
import { validatePracticeSet } from "../model/validate";

async function count(table: string): Promise<number> {
  const db = await getDatabase();
  return (await db.select<{ n: number }>(`SELECT COUNT(*) AS n FROM ${table}`))[0].n;
}

async function examMembers(examId: number): Promise<{ test_id: number; ord: number; skill: string }[]> {
  const db = await getDatabase();
  return db.select("SELECT test_id, ord, skill FROM exam_test WHERE exam_id = $1 ORDER BY ord", [examId]);
}

async function clearLibrary(): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM exam");
  await db.execute("DELETE FROM test");
}

describe("set-file import through the real core", () => {
  let core: Headless;
  let folder: string;
  let fileCount = 0;
  const file = (spec: SetFileSpec) => writeSetFile(folder, `set-${++fileCount}.vrno`, spec);
  const open = async (spec: SetFileSpec) => readSetFile(file(spec));

  beforeAll(() => {
    core = installHeadless();
    folder = setFileFolder();
  });
  afterAll(async () => {
    await core.dispose();
    rmSync(folder, { recursive: true, force: true });
  });
  beforeEach(clearLibrary);

  describe("reading", () => {
    it("validates the sets in file order, recomputes the manifest's tests and fills its defaults", async () => {
      const withGap = (title: string) => {
        const set = questionSet(title, "reading", 2);
        const passage = (set.passages as Record<string, unknown>[])[0];
        (passage.groups as { questions: { number: number }[] }[])[0].questions[1].number = 3;
        return set;
      };
      const path = file({
        manifest: { format: 5, tests: [{ skill: "speaking", title: "lie", questions: 99 }], extra: "dropped" },
        tests: [withGap("  Rivers  "), withGap("Deserts"), taskSet("Opinion", "writing")],
      });
      const opened = await readSetFile(path);
      expect(opened.path).toBe(path);
      expect(opened.tests.map((t) => t.title)).toEqual(["Rivers", "Deserts", "Opinion"]);
      // The same warning from two sets is shown once.
      expect(opened.warnings).toEqual(["문항 번호가 연속되지 않습니다 (3 앞)."]);
      expect(opened.manifest).toEqual({
        format: 5,
        app: "",
        appVersion: "",
        edition: "",
        title: "Rivers",
        createdAt: "",
        tests: [
          { skill: "reading", ord: 0, title: "Rivers", questions: 2 },
          { skill: "reading", ord: 1, title: "Deserts", questions: 2 },
          { skill: "writing", ord: 2, title: "Opinion", questions: 0 },
        ],
        origin: "shared",
        trendCheckedAt: null,
        author: "",
        license: "",
      });
    });

    it.each([
      [{ format: 1, exam: { title: "Exam", band: 4.5 }, title: "File" }, "Exam", { title: "Exam", band: 4.5 }],
      [{ format: 1, exam: { title: null }, title: "File" }, "File", { title: null, band: null }],
      [{ format: 1, title: "File" }, "File", undefined],
      [{ format: 1, title: null }, "First", undefined],
    ])("takes the title from the exam, the manifest, then the first set (%j)", async (manifest, title, exam) => {
      const opened = await open({ manifest, tests: [questionSet("First"), questionSet("Second")] });
      expect(opened.manifest.title).toBe(title);
      expect(opened.manifest.exam).toEqual(exam);
    });

    it("refuses a format above 5 itself, whatever the core let through", () => {
      const contents = (manifest: unknown) => ({ manifest, tests: [JSON.stringify(questionSet("One"))], media: [] });
      expect(openSetFileContents("/x.vrno", contents({})).manifest.format).toBe(1);
      expect(openSetFileContents("/x.vrno", contents({ format: null })).manifest.format).toBe(1);
      expect(openSetFileContents("/x.vrno", contents({ format: 5 })).manifest.format).toBe(5);
      expect(() => openSetFileContents("/x.vrno", contents({ format: 6 }))).toThrow(newerSetFileMessage);
      expect(() => openSetFileContents("/x.vrno", contents({ format: "1" }))).toThrow(unknownSetFileFormatMessage);
      // The format is checked before the sets: a newer file's sets may not be readable here.
      expect(() => openSetFileContents("/x.vrno", { manifest: { format: 7 }, tests: ["{"], media: [] })).toThrow(
        newerSetFileMessage,
      );
    });

    it("passes on the core reader's refusal of a newer format unchanged", async () => {
      await expect(open({ manifest: { format: 6 }, tests: [questionSet("One")] })).rejects.toBe(
        "이 앱이 모르는 세트 파일 형식입니다. 앱을 업데이트해 주십시오.",
      );
    });

    it("refuses the whole file for one unreadable or invalid set, naming three errors at most", async () => {
      await expect(open({ tests: [questionSet("One"), "{not json"] })).rejects.toThrow(
        "세트 파일 안의 2번째 세트를 읽을 수 없습니다.",
      );
      const { errors } = validatePracticeSet(fiveErrorSet("Broken"));
      expect(errors).toHaveLength(5);
      await expect(open({ tests: [questionSet("One"), fiveErrorSet("Broken")] })).rejects.toThrow(
        `세트 파일이 올바르지 않습니다: ${errors.slice(0, 3).join(" / ")}`,
      );
      expect(await count("test")).toBe(0);
    });
  });

  describe("storing", () => {
    const exam = { format: 1, exam: { title: "Mock exam 1", band: 4 } };
    const sets = [questionSet("Read"), questionSet("Listen", "listening"), taskSet("Write", "writing")];

    it("groups a whole exam, and a second import of the same file stores nothing new", async () => {
      const path = file({ manifest: exam, tests: sets });
      const first = await importSetFile(await readSetFile(path));
      expect(first.reused).toBe(0);
      expect(first.testIds).toHaveLength(3);
      expect(first.examId).not.toBeNull();
      expect(await examMembers(first.examId!)).toEqual([
        { test_id: first.testIds[0], ord: 0, skill: "reading" },
        { test_id: first.testIds[1], ord: 1, skill: "listening" },
        { test_id: first.testIds[2], ord: 2, skill: "writing" },
      ]);
      const db = await getDatabase();
      expect(await db.select("SELECT title, band FROM exam")).toEqual([{ title: "Mock exam 1", band: 4 }]);
      const stored = { tests: await count("test"), questions: await count("question"), exams: await count("exam") };

      const second = await importSetFile(await readSetFile(path));
      expect(second).toEqual({ examId: first.examId, testIds: first.testIds, reused: 3 });
      expect({ tests: await count("test"), questions: await count("question"), exams: await count("exam") }).toEqual(stored);
    });

    it("stores the new set, reuses the known one and makes the exam from both in file order", async () => {
      const known = await importSetFile(await open({ tests: [sets[1]] }));
      expect(known.examId).toBeNull();
      const result = await importSetFile(await open({ manifest: exam, tests: [sets[0], sets[1]] }));
      expect(result.reused).toBe(1);
      expect(result.testIds[1]).toBe(known.testIds[0]);
      expect(await count("test")).toBe(2);
      expect((await examMembers(result.examId!)).map((m) => m.test_id)).toEqual(result.testIds);
    });

    it("finds sets stored elsewhere by their content", async () => {
      const opened = await open({ tests: [sets[0]] });
      const id = await saveSet(opened.tests[0], "sample");
      expect(await importSetFile(opened)).toEqual({ examId: null, testIds: [id], reused: 1 });
    });

    it("makes no exam of a single set", async () => {
      const result = await importSetFile(await open({ manifest: exam, tests: [sets[0]] }));
      expect(result.examId).toBeNull();
      expect(await count("exam")).toBe(0);
    });

    it("takes a set that a file holds twice as one exam member", async () => {
      const twice = await importSetFile(await open({ manifest: exam, tests: [sets[0], sets[0]] }));
      expect(twice.testIds[0]).toBe(twice.testIds[1]);
      expect(twice.examId).toBeNull();
      expect(await count("exam")).toBe(0);

      const withOther = await importSetFile(await open({ manifest: exam, tests: [sets[0], sets[0], sets[2]] }));
      expect(withOther.reused).toBe(2);
      expect(await examMembers(withOther.examId!)).toEqual([
        { test_id: twice.testIds[0], ord: 0, skill: "reading" },
        { test_id: withOther.testIds[2], ord: 1, skill: "writing" },
      ]);
      expect(await count("exam")).toBe(1);
    });
  });

  describe("open dialog", () => {
    let dialogCalls: unknown[];
    let inner: Transport;
    beforeAll(() => {
      inner = globalThis.__quarrowTransport!;
      globalThis.__quarrowTransport = {
        invoke(cmd, args) {
          if (cmd === "dialog|open") dialogCalls.push(args);
          return inner.invoke(cmd, args);
        },
        listen: (event, handler) => inner.listen(event, handler),
      };
    });
    afterAll(() => {
      globalThis.__quarrowTransport = inner;
    });
    beforeEach(() => {
      dialogCalls = [];
    });

    it("asks for one set file of either extension and reads the chosen one", async () => {
      const path = file({ tests: [questionSet("Picked")] });
      await core.invoke("headless|dialog", { answer: path });
      const opened = await pickSetFile();
      expect(opened?.tests[0].title).toBe("Picked");
      expect(dialogCalls).toEqual([
        {
          multiple: false,
          directory: false,
          filters: [{ name: "lintaVARNO 문제 세트", extensions: ["vrno", "dedudozi"] }],
        },
      ]);
      await core.invoke("headless|dialog", { answer: [path, "/elsewhere.vrno"] });
      expect((await pickSetFile())?.path).toBe(path);
    });

    it("gives nothing for a cancelled dialog", async () => {
      await core.invoke("headless|dialog", { answer: null });
      expect(await pickSetFile()).toBeNull();
    });
  });
});

describe("summary of an opened file", () => {
  const manifest = (over: Partial<SetManifest>): SetManifest => ({
    format: 1,
    app: "",
    appVersion: "",
    edition: "",
    title: "",
    createdAt: "",
    tests: [
      { skill: "reading", ord: 0, title: "R", questions: 10 },
      { skill: "listening", ord: 1, title: "L", questions: 8 },
    ],
    origin: "shared",
    trendCheckedAt: null,
    author: "",
    license: "",
    ...over,
  });

  it("describes an exam, a single section, the origin, the author and the date", () => {
    expect(setFileSummaryLine(manifest({ exam: { title: "E", band: null } }))).toBe(
      "모의고사 한 부 · Reading · Listening · 문항 18개 · 출처: 공유 파일",
    );
    expect(setFileSummaryLine(manifest({ origin: "ai", author: "Kim", createdAt: "2025-03-04T10:00:00Z" }))).toBe(
      `Reading · 문항 18개 · 출처: AI 생성 · 만든 사람 Kim · ${new Date("2025-03-04T10:00:00Z").toLocaleDateString("ko-KR")}`,
    );
    expect(setFileSummaryLine(manifest({ origin: "club", createdAt: "not a date" }))).toBe("Reading · 문항 18개 · 출처: club");
  });

  it("falls back to the first set's title for the heading", () => {
    expect(setFileHeading(manifest({ title: "" }))).toBe("R");
    expect(setFileHeading(manifest({ title: "Mine" }))).toBe("Mine");
  });

  it("shows the check lines as text, whatever shape the file gave them", () => {
    expect(verificationSummary(manifest({}))).toBeNull();
    expect(verificationSummary(manifest({ verification: [] }))).toBeNull();
    expect(
      verificationSummary(
        manifest({
          verification: [
            { section: "reading", checker: "codex", cross: true, line: "8/8 passed" },
            { section: "", line: "overall fine" },
            { section: "speaking", line: "" },
            "junk",
            { section: { a: 1 }, line: { b: 2 } },
          ],
        }),
      ),
    ).toEqual({ heading: "교차 검증 (codex)", lines: ["Reading: 8/8 passed", "overall fine"] });
    expect(verificationSummary(manifest({ verification: [{ cross: false, line: "ok" }] }))?.heading).toBe("독립 검증");
  });
});
