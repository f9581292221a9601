import { describe, expect, it } from "vitest";
import { baseName, formatBackupSize, joinPath } from "./format";

describe("formatBackupSize", () => {
  it.each([
    [0, "1KB"],
    [10, "1KB"],
    [1535, "1KB"],
    [1536, "2KB"],
    [734_003, "717KB"],
    [1_048_576, "1024KB"],
    [1_048_577, "1.0MB"],
    [1_572_864, "1.5MB"],
    [5_242_880, "5.0MB"],
  ])("%d bytes → %s", (bytes, text) => {
    expect(formatBackupSize(bytes)).toBe(text);
  });
});

describe("paths", () => {
  it.each([
    ["/home/a/Documents/lintaVARNO 백업", "b.zip", "/home/a/Documents/lintaVARNO 백업/b.zip"],
    ["/mnt/OneDrive/", "lintaVARNO 백업", "/mnt/OneDrive/lintaVARNO 백업"],
    ["/mnt/OneDrive//", "x", "/mnt/OneDrive/x"],
  ])("joins %s and %s", (folder, name, path) => {
    expect(joinPath(folder, name)).toBe(path);
  });

  it("labels a file by the text after the last slash", () => {
    expect(baseName("/tmp/x/lintaVARNO-백업-2026-01-02.zip")).toBe("lintaVARNO-백업-2026-01-02.zip");
    expect(baseName("plain.db")).toBe("plain.db");
  });
});
