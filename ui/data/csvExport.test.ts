import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installHeadless, type Headless } from "../test-support/headless";
import { readCsvFile } from "../test-support/csvReader";
import { invoke } from "./bridge";
import { getDatabase } from "./db";
import {
  answerText,
  csvCell,
  csvText,
  entriesExportRows,
  entriesHeader,
  exportEntriesCsv,
  exportResponsesCsv,
  responsesHeader,
  todayIso,
  writeTextFile,
} from "./csvExport";

describe("CSV cells and text", () => {
  it.each([
    ["plain text", "plain text"],
    ['a "quoted", word', '"a ""quoted"", word"'],
    ["two\nlines", '"two\nlines"'],
    ["carriage\rreturn", '"carriage\rreturn"'],
    [4, "4"],
    [4.5, "4.5"],
    [-3, "-3"],
    [0, "0"],
    [null, ""],
    [undefined, ""],
    ["", ""],
    // Texts a spreadsheet would run as formulas get a leading apostrophe, then the quoting rule.
    ["=SUM(A1:A2)", "'=SUM(A1:A2)"],
    ["+1 555", "'+1 555"],
    ["-2", "'-2"],
    ["@cmd", "'@cmd"],
    ["\tindented", "'\tindented"],
    ["\rreturn", "\"'\rreturn\""],
    ['=HYPERLINK("x","y")', "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""],
    ["a=b", "a=b"],
  ])("csvCell(%j) is %j", (value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });

  it("joins cells with commas and ends every row with CR LF", () => {
    expect(csvText([["a", 1, null], ["x\ny", 4.5, "q"]])).toBe('a,1,\r\n"x\ny",4.5,q\r\n');
    expect(csvText([])).toBe("");
  });

  it.each([
    ['["A"]', "A"],
    ['["colour","color"]', "colour | color"],
    ['"B"', "B"],
    ["3", "3"],
    ['{"k":1}', '{"k":1}'],
    ["[1,[2,3]]", "1 | [2,3]"],
    ["not json", "not json"],
    ["[broken", "[broken"],
    [null, ""],
  ])("answerText(%j) is %j", (json, text) => {
    expect(answerText(json)).toBe(text);
  });

  it("names today's UTC date", () => {
    expect(todayIso(new Date("2026-12-31T23:30:00Z"))).toBe("2026-12-31");
    expect(todayIso(new Date("2027-01-01T00:30:00Z"))).toBe("2027-01-01");
  });
});

describe("CSV exports through the real core", () => {
  let core: Headless;
  let folder: string;

  beforeAll(async () => {
    core = installHeadless();
    folder = mkdtempSync(join(tmpdir(), "quarrow-csv-"));
    const db = await getDatabase();
    const run = async (q: string, v: (string | number | null)[] = []) => (await db.execute(q, v)).lastInsertId ?? 0;
    const shared = await run("INSERT INTO test (title, kind, source_id) VALUES ('Volcanoes, \"hot\" ones', 'reading', (SELECT id FROM source WHERE adapter = 'shared'))");
    const orphan = await run("INSERT INTO test (title, kind, source_id) VALUES ('=cmd|calc', 'listening', NULL)");
    const p1 = await run("INSERT INTO passage (test_id, ord, body_html) VALUES ($1, 0, 'x')", [shared]);
    const p2 = await run("INSERT INTO passage (test_id, ord, body_html) VALUES ($1, 0, 'x')", [orphan]);
    const g1 = await run("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, 'cword')", [p1]);
    const g2 = await run("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, 'mcq')", [p2]);
    const q2 = await run("INSERT INTO question (group_id, number, prompt, answer_json) VALUES ($1, 2, 'Line one\nline two', '[\"colour\",\"color\"]')", [g1]);
    const q1 = await run("INSERT INTO question (group_id, number, prompt, answer_json) VALUES ($1, 1, NULL, 'plain')", [g1]);
    const q3 = await run("INSERT INTO question (group_id, number, prompt, answer_json) VALUES ($1, 1, 'Which?', '\"A\"')", [g2]);
    await run("INSERT INTO question_flag (question_id) VALUES ($1)", [q1]);
    const a1 = await run("INSERT INTO attempt (test_id, started_at, duration_sec, score, band) VALUES ($1, '2026-12-01 10:00:00', 300, 1, 4)", [shared]);
    const a2 = await run("INSERT INTO attempt (test_id, started_at, duration_sec, score, band) VALUES ($1, '2026-12-02 10:00:00', 60, 0, NULL)", [orphan]);
    await run("INSERT INTO response (attempt_id, question_id, user_answer, is_correct, time_spent) VALUES ($1, $2, 'colour', 1, 12)", [a1, q2]);
    await run("INSERT INTO response (attempt_id, question_id, user_answer, is_correct, time_spent) VALUES ($1, $2, NULL, NULL, NULL)", [a1, q1]);
    await run("INSERT INTO response (attempt_id, question_id, user_answer, is_correct, time_spent) VALUES ($1, $2, '+B', 0, 4.5)", [a2, q3]);
    const task = await run("INSERT INTO passage (test_id, ord, title, body_html) VALUES ($1, 1, 'Email task', 'x')", [shared]);
    const e1 = await run("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec, created_at) VALUES ($1, 'b', 120, 600, '2026-12-03 08:00:00')", [task]);
    await run("INSERT INTO practice_entry (passage_id, body, word_count, duration_sec, created_at) VALUES ($1, 'b', 0, NULL, '2026-12-04 08:00:00')", [p2]);
    await run("INSERT INTO ai_feedback (entry_id, provider, model, feedback_json, band) VALUES ($1, 'gemini', '-model', '{}', 4.5)", [e1]);
  });

  afterAll(async () => {
    await core.dispose();
    rmSync(folder, { recursive: true, force: true });
  });

  it("writes every response in attempt and question order, read back by an independent reader", async () => {
    const dest = join(folder, "responses.csv");
    await invoke("headless|dialog", { answer: dest });
    expect(await exportResponsesCsv()).toBe(dest);
    const file = readCsvFile(dest);
    expect(file.hasByteOrderMark).toBe(true);
    expect(file.rowsEndWithCrLf).toBe(true);
    expect(file.rows).toEqual([
      [...responsesHeader],
      ["1", "2026-12-01 10:00:00", 'Volcanoes, "hot" ones', "reading", "공유 파일", "1", "4", "300", "1", "Complete the Words", "", "", "plain", "", "", "신고"],
      ["1", "2026-12-01 10:00:00", 'Volcanoes, "hot" ones', "reading", "공유 파일", "1", "4", "300", "2", "Complete the Words", "Line one\nline two", "colour", "colour | color", "O", "12", ""],
      ["2", "2026-12-02 10:00:00", "'=cmd|calc", "listening", "", "0", "", "60", "1", "4지선다", "Which?", "'+B", "A", "X", "4.5", ""],
    ]);
  });

  it("writes every entry with its feedback band and model", async () => {
    const dest = join(folder, "entries.CSV");
    await invoke("headless|dialog", { answer: dest });
    expect(await exportEntriesCsv()).toBe(dest);
    const file = readCsvFile(dest);
    expect(file.hasByteOrderMark && file.rowsEndWithCrLf).toBe(true);
    expect(file.rows).toEqual([
      [...entriesHeader],
      ["1", "2026-12-03 08:00:00", 'Volcanoes, "hot" ones', "reading", "Email task", "120", "600", "4.5", "'-model"],
      ["2", "2026-12-04 08:00:00", "'=cmd|calc", "listening", "", "0", "", "", ""],
    ]);
  });

  it("writes nothing when the dialog is cancelled or the path is refused", async () => {
    await invoke("headless|dialog", { answer: null });
    expect(await exportResponsesCsv()).toBeNull();
    const refused = join(folder, "entries.txt");
    await invoke("headless|dialog", { answer: refused });
    await expect(exportEntriesCsv()).rejects.toThrow("CSV 파일의 전체 경로만 쓸 수 있습니다.");
    expect(existsSync(refused)).toBe(false);
    await invoke("headless|dialog", { answer: "relative.csv" });
    await expect(exportEntriesCsv()).rejects.toThrow("CSV 파일의 전체 경로만 쓸 수 있습니다.");
  });

  it("takes a name typed without an extension with the dialog's added .csv", async () => {
    await invoke("headless|dialog", { answer: join(folder, "typed") });
    const path = await exportEntriesCsv();
    expect(path).toBe(join(folder, "typed.csv"));
    expect(readCsvFile(path!).rows[0]).toEqual([...entriesHeader]);
  });

  it("writes a text as one raw body, and refuses a path holding a NUL as before", async () => {
    const dest = join(folder, "원본 그대로.csv");
    const text = 'a,"b\0c",é,한글,😀\r\n';
    await writeTextFile(dest, text);
    expect(readFileSync(dest, "utf8")).toBe(`\uFEFF${text}`);
    const cut = join(folder, "cut.csv");
    await expect(writeTextFile(`${cut}\0.csv`, "a")).rejects.toBe("CSV 파일의 전체 경로만 쓸 수 있습니다.");
    expect(existsSync(cut)).toBe(false);
  });

  it("gives the header alone for an empty table", async () => {
    const db = await getDatabase();
    await db.execute("DELETE FROM response");
    await db.execute("DELETE FROM practice_entry");
    const dest = join(folder, "empty.csv");
    await invoke("headless|dialog", { answer: dest });
    expect(await exportResponsesCsv()).toBe(dest);
    expect(readCsvFile(dest).rows).toEqual([[...responsesHeader]]);
    expect(await entriesExportRows()).toEqual([[...entriesHeader]]);
  });
});
