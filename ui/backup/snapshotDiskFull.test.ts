// Snapshots that fail on a full disk, for real: the core runs in a mount
// namespace of its own where the backup folder is a small tmpfs, and nothing
// a failed snapshot wrote may stay there to fill it further.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { getDatabase, setSetting } from "../data/db";
import { installHeadless, type Headless } from "../test-support/headless";
import { writeBackupZip } from "./archive";
import { runAutoBackup } from "./autoBackup";

const diskFullText = "저장 공간이 부족합니다. 공간을 비운 뒤 다시 시도하세요.";

/** unshare gives an unprivileged user the right to mount inside a namespace of its own. */
const inOwnMounts = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c"];

function canMountSmallDisk(): boolean {
  const probe = mkdtempSync(join(tmpdir(), "quarrow-mount-probe-"));
  try {
    const [program, ...args] = [...inOwnMounts, 'mount -t tmpfs -o size=64k tmpfs "$1"', "sh", probe];
    return spawnSync(program, args, { stdio: "ignore" }).status === 0;
  } finally {
    rmSync(probe, { recursive: true, force: true });
  }
}

/**
 * Runs the core with a 256 KiB tmpfs over `folder`; once the core has ended,
 * the names left in that tmpfs are written to `listing`, outside it.
 */
function smallDiskLauncher(folder: string, listing: string): string[] {
  const script =
    'mount -t tmpfs -o size=256k tmpfs "$1" || exit 1; folder=$1; listing=$2; shift 2; ' +
    '"$@"; status=$?; ls -A "$folder" > "$listing"; exit $status';
  return [...inOwnMounts, script, "sh", folder, listing];
}

describe.skipIf(!canMountSmallDisk())("snapshots on a full disk through quarrow-headless", () => {
  let core: Headless;
  let usb: string;
  let listing: string;

  beforeAll(() => {
    const home = mkdtempSync(join(tmpdir(), "quarrow-page-"));
    usb = join(home, "usb");
    listing = join(home, "usb-listing.txt");
    mkdirSync(usb);
    core = installHeadless({ home, launcher: smallDiskLauncher(usb, listing) });
  });
  afterAll(() => core.dispose());

  it("a snapshot that fails leaves no temporary file behind", async () => {
    const db = await getDatabase();
    // Random bytes do not shrink: no copy of the database fits in 256 KiB.
    await db.execute("INSERT INTO app_setting (key, value) VALUES ('filler', randomblob(1000000))");
    await setSetting("backup_dir", usb);
    // A temporary file left behind would fill the disk, and the next snapshot
    // would go to the default folder instead of failing again.
    for (let round = 0; round < 3; round++) {
      await expect(runAutoBackup(true)).rejects.toBe(diskFullText);
      await expect(writeBackupZip(join(core.home, "backup.zip"))).rejects.toBe(diskFullText);
    }
    expect(await core.close()).toBe(0);
    expect(readFileSync(listing, "utf8")).toBe("");
  });
});
