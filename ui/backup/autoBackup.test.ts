// The daily automatic backup, the folder choice and archives, against the real core.
import { existsSync, mkdirSync, readdirSync, readFileSync, copyFileSync, rmdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { getDatabase, getSetting } from "../data/db";
import { invoke } from "../data/bridge";
import { installHeadless, type Headless } from "../test-support/headless";
import { archivedName } from "../test-support/setFile";
import { defaultBackupZipName, writeBackupZip } from "./archive";
import { backupDate, backupStamp, listAutoBackups, padTwo, runAutoBackup, startAutoBackup } from "./autoBackup";
import { getBackupDir, getBackupLocation, getOneDriveDir, setBackupDir } from "./location";

const notWritableText = "이 폴더에는 파일을 저장할 수 없습니다. 다른 폴더를 골라 주십시오.";

describe("backup names", () => {
  it("pads and stamps in local time", () => {
    expect([padTwo(0), padTwo(7), padTwo(12), padTwo(123)]).toEqual(["00", "07", "12", "123"]);
    const morning = new Date(2025, 2, 7, 9, 5, 3);
    expect(backupDate(morning)).toBe("2025-03-07");
    expect(backupStamp(morning)).toBe("2025-03-07_090503");
    expect(backupStamp(new Date(1999, 11, 31, 23, 59, 59))).toBe("1999-12-31_235959");
  });
});

describe("automatic backups through quarrow-headless", () => {
  let core: Headless;
  let defaultDir: string;
  const wav = new Uint8Array([...Buffer.from("RIFF"), 36, 0, 0, 0, ...Buffer.from("WAVEfmt answer")]);

  beforeAll(async () => {
    core = installHeadless();
    defaultDir = join(core.home, "home", "Documents", "lintaVARNO 백업");
    await getDatabase();
  });
  afterAll(() => core.dispose());
  afterEach(() => vi.useRealTimers());

  it("writes today's snapshot once a day and copies new recordings every time", async () => {
    const recording = await invoke<string>("save_recording", wav);
    expect(await runAutoBackup()).toBe(true);
    const today = `auto-${backupDate()}.db`;
    expect(existsSync(join(defaultDir, today))).toBe(true);
    expect(readFileSync(join(defaultDir, "녹음", recording))).toEqual(Buffer.from(wav));

    const second = await invoke<string>("save_recording", new Uint8Array([...wav, 1, 2, 3]));
    expect(await runAutoBackup()).toBe(false);
    expect(existsSync(join(defaultDir, "녹음", second))).toBe(true);
    expect((await listAutoBackups()).map((e) => e.name)).toEqual([today]);
  });

  it("keeps the rows still in the write-ahead log, and a forced run rewrites today's file", async () => {
    const db = await getDatabase();
    await db.execute("INSERT INTO app_setting (key, value) VALUES ($1, $2)", ["exam_date", "2025-06-01"]);
    const before = (await listAutoBackups())[0];
    expect(await runAutoBackup(true)).toBe(true);
    const after = (await listAutoBackups())[0];
    expect(after.name).toBe(before.name);
    expect(readdirSync(defaultDir).filter((n) => n.endsWith(".part"))).toEqual([]);
    const copy = await invoke<string>("sql|load", { db: `sqlite:${after.path}` });
    const rows = await invoke<{ value: string }[]>("sql|select", {
      db: copy,
      query: "SELECT value FROM app_setting WHERE key = 'exam_date'",
      values: [],
    });
    await invoke("sql|close", { db: copy });
    expect(rows).toEqual([{ value: "2025-06-01" }]);
  });

  it("names snapshots after the local date on each side of midnight and prunes to seven", async () => {
    const model = (await listAutoBackups())[0].path;
    for (let day = 1; day <= 9; day++) copyFileSync(model, join(defaultDir, `auto-2020-01-0${day}.db`));
    writeFileSync(join(defaultDir, "auto-notes.txt"), "not a backup");
    // Whole databases of the learner's under names like the daily ones.
    const lookAlikes = ["auto-notes.db", "auto-2020-my-thesis.db", "auto-2026-12-01-copy.db"];
    for (const name of lookAlikes) copyFileSync(model, join(defaultDir, name));
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2030, 0, 1, 23, 59, 59));
    expect(await runAutoBackup()).toBe(true);
    vi.setSystemTime(new Date(2030, 0, 2, 0, 0, 1));
    expect(await runAutoBackup()).toBe(true);
    vi.useRealTimers();
    const names = (await listAutoBackups()).map((e) => e.name);
    expect(names).toEqual([
      "auto-2030-01-02.db",
      "auto-2030-01-01.db",
      `auto-${backupDate()}.db`,
      "auto-2020-01-09.db",
      "auto-2020-01-08.db",
      "auto-2020-01-07.db",
      "auto-2020-01-06.db",
    ]);
    expect(existsSync(join(defaultDir, "auto-notes.txt"))).toBe(true);
    for (const name of lookAlikes) expect(readFileSync(join(defaultDir, name))).toEqual(readFileSync(model));
  });

  it("the start-up run first clears what interrupted snapshots and archive saves left", async () => {
    const leftovers = [
      `auto-${backupDate()}.db.0123456789abcdef.part`,
      `auto-${backupDate()}.db.0123456789abcdef.part-journal`,
      "manual-2020-01-01_101010.db",
    ];
    for (const name of leftovers) writeFileSync(join(defaultDir, name), "cut short");
    writeFileSync(join(defaultDir, "lintaVARNO-백업-2020-01-01.zip"), "an archive the learner keeps here");
    startAutoBackup();
    await vi.waitFor(() => expect(readdirSync(defaultDir).filter((n) => leftovers.includes(n))).toEqual([]), {
      timeout: 15_000,
    });
    expect(existsSync(join(defaultDir, "lintaVARNO-백업-2020-01-01.zip"))).toBe(true);
    // Today's snapshot is there already; waits for the same steps as the start-up run's.
    expect(await runAutoBackup()).toBe(false);
  });

  it("the start-up run only warns when it fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const blocked = join(core.home, "blocked");
    writeFileSync(blocked, "a file where the documents folder should be");
    mkdirSync(join(core.home, "config"), { recursive: true });
    writeFileSync(join(core.home, "config", "user-dirs.dirs"), `XDG_DOCUMENTS_DIR="${blocked}"\n`);
    try {
      startAutoBackup();
      await vi.waitFor(() => expect(warn).toHaveBeenCalled());
      expect(warn.mock.calls[0][0]).toBe("auto backup failed");
      expect(String(warn.mock.calls[0][1])).toMatch(/^백업 폴더를 만들 수 없습니다: /);
    } finally {
      writeFileSync(join(core.home, "config", "user-dirs.dirs"), "");
      warn.mockRestore();
    }
  });

  it("a chosen folder is checked, stored and gets today's backup at once", async () => {
    expect(await getOneDriveDir()).toBeNull();
    const usb = join(core.home, "usb", "lintaVARNO 백업");
    await expect(setBackupDir(join(core.home, "blocked", "x"))).rejects.toBe(notWritableText);
    expect(await getBackupDir()).toBeNull();

    await setBackupDir(usb);
    expect(await getSetting("backup_dir")).toBe(usb);
    expect(readdirSync(usb)).toContain(`auto-${backupDate()}.db`);
    expect(await getBackupLocation()).toEqual({ path: usb, custom: true, fallback: false, defaultPath: defaultDir });

    await setBackupDir(null);
    expect(await getBackupDir()).toBeNull();
    expect((await getBackupLocation()).custom).toBe(false);
  });

  it("writes an archive from a fresh manual snapshot", async () => {
    expect(defaultBackupZipName()).toBe(`lintaVARNO-백업-${backupDate()}.zip`);
    const dest = join(core.home, "out.zip");
    const entry = await writeBackupZip(dest);
    expect(entry.path).toBe(dest);
    expect(entry.name).toBe("out.zip");
    expect(entry.bytes).toBe(readFileSync(dest).length);
    expect(readdirSync(defaultDir).filter((n) => n.startsWith("manual-"))).toEqual([]);

    // The core packs and deletes a manual snapshot only in the backup folder the page names.
    const usb = join(core.home, "usb", "lintaVARNO 백업");
    await setBackupDir(usb);
    try {
      expect((await writeBackupZip(dest)).path).toBe(dest);
      expect(readdirSync(usb).filter((n) => n.startsWith("manual-"))).toEqual([]);
    } finally {
      await setBackupDir(null);
    }
  });

  it("a recording that cannot be copied fails the run only after the day's snapshot and the other recordings, and is copied later", async () => {
    const copied = await invoke<string>("save_recording", new Uint8Array([...wav, 4, 5, 6]));
    const stuckBytes = new Uint8Array([...wav, 7, 8, 9]);
    const stuck = archivedName(stuckBytes, "wav");
    // A folder under a recording's name cannot be copied (as root, no file's permissions would stop the copy).
    const audio = join(core.dataDir, "raw");
    mkdirSync(join(audio, stuck));
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2031, 0, 1, 12, 0, 0));
    await expect(runAutoBackup()).rejects.toBe(`녹음 1개를 백업 폴더에 복사하지 못했습니다: ${stuck}: 파일이 아니라 폴더입니다.`);
    expect(existsSync(join(defaultDir, "auto-2031-01-01.db"))).toBe(true);
    expect(existsSync(join(defaultDir, "녹음", copied))).toBe(true);
    expect(readdirSync(join(defaultDir, "녹음")).filter((name) => name.includes(stuck))).toEqual([]);

    // Once it can be read, the next run copies it.
    rmdirSync(join(audio, stuck));
    writeFileSync(join(audio, stuck), stuckBytes);
    expect(await runAutoBackup()).toBe(false);
    expect(readFileSync(join(defaultDir, "녹음", stuck))).toEqual(Buffer.from(stuckBytes));
  });
});
