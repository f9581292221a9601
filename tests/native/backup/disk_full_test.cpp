// A full disk, for real: the core runs in a mount namespace of its own where
// the data folder and the archive's destination are small tmpfs file systems,
// and what it writes there runs out of room. The learner reads one Korean
// sentence after the action's own words, never the system's English.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "backup_fixtures.h"
#include "media/audio_name.h"
#include "platform/base64.h"
#include "shell/restore_swap.h"
#include "shell/startup_fixture.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

constexpr const char* k_disk_full = "저장 공간이 부족합니다. 공간을 비운 뒤 다시 시도하세요.";

// The launcher that mounts a tmpfs of `size` (256 KiB unless told) over each
// of two folders and then runs the core; unshare gives an unprivileged user
// the right to mount there.
std::vector<std::string> small_disks(const fs::path& first, const fs::path& second, const std::string& size = "256k") {
  const std::string mount = "mount -t tmpfs -o size=" + size + " tmpfs ";
  return {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
          mount + "\"$1\" && " + mount + "\"$2\" && shift 2 && exec \"$@\"",
          "sh", first.string(), second.string()};
}

bool can_mount_small_disks(const fs::path& folder) {
  std::string probe = "unshare --user --map-root-user --mount sh -c 'mount -t tmpfs -o size=64k tmpfs \"" +
                      folder.string() + "\"' >/dev/null 2>&1";
  int status = std::system(probe.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DiskFullTest, ARecordingAnArchiveAndARestoreSayTheDiskIsFull) {
  TempHome home;
  fs::path usb = home.root() / "usb";
  fs::path backups = home.root() / "backups";
  fs::create_directories(home.data_dir());
  fs::create_directories(usb);
  fs::create_directories(backups);
  if (!can_mount_small_disks(usb)) GTEST_SKIP() << "no mount namespace for a small tmpfs on this machine";

  // Random rows do not compress: the archive cannot fit in 256 KiB.
  fs::path live = home.root() / "live" / "vrno.db";
  make_wal_database(live, 3000, 200);
  fs::path snapshot = backups / "manual-2025-03-07_101010.db";
  vacuum_into(live, snapshot);

  HeadlessClient core({}, small_disks(home.data_dir(), usb));
  std::string wav = "RIFF" + std::string(4, '\0') + "WAVE" + std::string(400000, 'r');
  auto recording = core.call_bytes("save_recording", wav);
  EXPECT_EQ(recording["err"], std::string("녹음을 저장하지 못했습니다: ") + k_disk_full) << recording;

  fs::path dest = usb / "lintaVARNO-백업-2025-03-07.zip";
  auto archive = core.call("backup_write_zip",
                           {{"snapshot", snapshot.string()}, {"dest", dest.string()}, {"dir", backups.string()}});
  EXPECT_EQ(archive["err"], std::string("백업 파일을 쓰지 못했습니다: ") + k_disk_full) << archive;

  auto restore = core.call("restore_prepare", {{"source", live.string()}});
  EXPECT_EQ(restore["err"], std::string("백업 파일을 복사하지 못했습니다: ") + k_disk_full) << restore;
  EXPECT_EQ(core.finish(), 0);
  EXPECT_TRUE(fs::exists(snapshot)) << "the snapshot stays after a failure";
}

// A raw copy's recordings are counted against the free space before anything
// is copied: four recordings of 45 MiB beside a snapshot do not fit a data
// folder on a disk of 100 MiB, and the prepare says so with nothing staged,
// never "ok" with some of them missing. One recording that fits comes along.
TEST(DiskFullTest, ARawCopyWhoseRecordingsDoNotFitIsRefusedBeforeAnythingIsCopied) {
  TempHome home;
  fs::path backups = home.root() / "backups";
  fs::path spare = home.root() / "spare";
  fs::create_directories(home.data_dir());
  fs::create_directories(backups / "녹음");
  fs::create_directories(spare);
  if (!can_mount_small_disks(spare)) GTEST_SKIP() << "no mount namespace for a small tmpfs on this machine";
  fs::path live = home.root() / "live" / "vrno.db";
  make_wal_database(live, 100);
  fs::path snapshot = backups / "auto-2025-03-07.db";
  vacuum_into(live, snapshot);
  auto recording = [&](char digit) { return backups / "녹음" / audio_name(digit, "wav"); };
  // Sparse files: nothing of them is written until a copy writes their zeros.
  write_bytes(recording('1'), "RIFF");
  fs::resize_file(recording('1'), 10u << 20);

  {
    HeadlessClient core({}, small_disks(home.data_dir(), spare, "100m"));
    auto prepared = core.call("restore_prepare", {{"source", snapshot.string()}});
    EXPECT_TRUE(prepared.contains("ok")) << "one recording fits: " << prepared;
    EXPECT_TRUE(core.call("restore_cancel")["ok"].is_null());
    EXPECT_EQ(core.finish(), 0);
  }
  for (char digit : {'2', '3', '4'}) {
    write_bytes(recording(digit), "RIFF");
    fs::resize_file(recording(digit), 45u << 20);
  }
  HeadlessClient core({}, small_disks(home.data_dir(), spare, "100m"));
  auto prepared = core.call("restore_prepare", {{"source", snapshot.string()}});
  EXPECT_EQ(prepared["err"], std::string("백업 파일을 복사하지 못했습니다: ") + k_disk_full) << prepared;
  EXPECT_EQ(core.call("restore_commit")["err"], "준비된 복원 데이터가 없습니다.") << "nothing is staged";
  EXPECT_EQ(core.finish(), 0);
}

// The launcher that mounts a tmpfs of `size` over `folder` and then runs the core.
std::vector<std::string> small_disk(const fs::path& folder, const std::string& size) {
  return {"unshare", "--user",  "--map-root-user", "--mount", "sh", "-c",
          "mount -t tmpfs -o size=" + size + " tmpfs \"$1\" && shift && exec \"$@\"", "sh", folder.string()};
}

// A recording of `size` bytes under its archived name.
std::pair<std::string, std::string> named_recording(char fill, std::size_t size) {
  std::string bytes = "RIFF" + std::string(size - 4, fill);
  return {archived_audio_name(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "wav"),
          bytes};
}

// What the running core's audio archive holds under `name`, or its refusal.
std::string archived_bytes(HeadlessClient& core, const std::string& name) {
  auto reply = core.call("read_audio", {{"name", name}});
  if (!reply.contains("bytes")) return reply.dump();
  auto bytes = base64_decode(reply["bytes"].get<std::string>());
  return bytes ? std::string(bytes->begin(), bytes->end()) : bytes.error();
}

// "raw" on another file system than the staging, as a learner's link to
// another disk makes it: the confirmed restore's recordings are copied there
// and the restore completes, and new recordings are saved there too. When that disk cannot hold them the start gives
// the restore up aloud: the page is told why and that the data is as before,
// the recordings the swap added are taken out again, and no later start
// applies the copy over work done since.
TEST(DiskFullTest, ARawOnAnotherDiskIsRestoredOrTheRestoreIsGivenUpAloud) {
  TempHome home;
  fs::create_directories(home.data_dir() / "raw");
  if (!can_mount_small_disks(home.data_dir() / "raw")) GTEST_SKIP() << "no mount namespace for a small tmpfs on this machine";
  const std::vector<std::pair<std::string, std::string>> recordings = {
      named_recording('a', 100'000), named_recording('b', 100'000), named_recording('c', 100'000)};
  auto commit_restore = [&](DataFolder& folder) {
    folder.commit_restore();
    for (const auto& [name, bytes] : recordings) folder.stage_recording(name, bytes);
  };

  {
    DataFolder folder(home.data_dir());
    commit_restore(folder);
    HeadlessClient core({}, small_disk(folder.raw(), "4m"));
    EXPECT_TRUE(core.call("startup_notice")["ok"].is_null());
    for (const auto& [name, bytes] : recordings) EXPECT_TRUE(archived_bytes(core, name) == bytes) << name;
    // New recordings reach that disk as well.
    const std::string wav = "RIFF" + std::string(4, '\0') + "WAVE" + std::string(50'000, 'n');
    auto saved = core.call_bytes("save_recording", wav);
    ASSERT_TRUE(saved.contains("ok")) << saved;
    EXPECT_TRUE(archived_bytes(core, saved["ok"].get<std::string>()) == wav);
    EXPECT_EQ(core.finish(), 0);
    EXPECT_EQ(database_name(folder.database()), "new");
    EXPECT_FALSE(fs::exists(folder.marker()));
    EXPECT_FALSE(fs::exists(folder.staging()));
  }

  fs::remove(home.data_dir() / "vrno.db");
  DataFolder folder(home.data_dir());  // the learner's data as it is now: "old"
  commit_restore(folder);
  {
    HeadlessClient core({}, small_disk(folder.raw(), "256k"));
    EXPECT_EQ(core.call("startup_notice")["ok"],
              std::string(k_restore_given_up_prefix) + k_disk_full + k_restore_given_up_suffix);
    EXPECT_TRUE(archived_bytes(core, recordings[0].first) != recordings[0].second)
        << "the recordings the swap added are taken out again";
    EXPECT_EQ(core.finish(), 0);
  }
  EXPECT_EQ(database_name(folder.database()), "old");
  EXPECT_FALSE(fs::exists(folder.marker())) << "no later start applies the copy";
  EXPECT_FALSE(fs::exists(folder.staging()));

  HeadlessClient next_start;
  EXPECT_TRUE(next_start.call("startup_notice")["ok"].is_null());
  EXPECT_EQ(next_start.finish(), 0);
  EXPECT_EQ(database_name(folder.database()), "old");
}

}  // namespace
}  // namespace quarrow::testing
