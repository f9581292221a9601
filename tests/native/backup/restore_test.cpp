// Staging a restore: entry names, raw database sources with their log, the
// free-space cap, the checks of the staged database, and the marker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include "backup/restore.h"
#include "backup_fixtures.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

using namespace quarrow::backup;

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_wal_database(live, 120);
    vacuum_into(live, snapshot_file);
    snapshot = bytes_of(snapshot_file);
  }
  fs::path staging() const { return home.data_dir() / "restore-staging"; }
  fs::path marker() const { return home.data_dir() / "restore-pending"; }
  std::map<std::string, std::string> staged_audio() const { return folder_files(staging() / "raw"); }

  TempHome home;
  fs::path live = home.root() / "live" / "vrno.db";
  fs::path snapshot_file = home.root() / "snapshot.db";
  std::string snapshot;
  fs::path zip = home.root() / "backup.zip";
};

TEST(RestoreEntryNames, OnlyTheDatabaseAndArchivedAudioNamesAreStaged) {
  const std::string a = audio_name('a');
  struct Case {
    std::string name;
    std::optional<std::string> target;
  } cases[] = {
      {"vrno.db", "vrno.db"},
      {"raw/" + a, "raw/" + a},
      {"raw\\" + a, "raw/" + a},
      {"raw/" + audio_name('b', "wav"), "raw/" + audio_name('b', "wav")},
      {"manifest.json", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"../vrno.db", std::nullopt},
      {"..\\vrno.db", std::nullopt},
      {"/vrno.db", std::nullopt},
      {"\\vrno.db", std::nullopt},
      {"C:\\vrno.db", std::nullopt},
      {"./vrno.db", std::nullopt},
      {"data/vrno.db", std::nullopt},
      {"vrno.db/", std::nullopt},
      {"raw/", std::nullopt},
      {"raw/.", std::nullopt},
      {"raw/..", std::nullopt},
      {"raw/../vrno.db", std::nullopt},
      {"raw/sub/" + a, std::nullopt},
      {"raw//" + a, std::nullopt},
      {"raw/notes.json", std::nullopt},
      {"raw/aud-" + std::string(32, 'A') + ".mp3", std::nullopt},
      {"raw/aud-" + std::string(32, 'a') + ".MP3", std::nullopt},
      {"raw/aud-" + std::string(32, 'a') + ".flac", std::nullopt},
      {"raw/" + a + "/", std::nullopt},
      {std::string("vrno.db\0x", 9), std::nullopt},
  };
  for (const auto& c : cases) {
    auto target = staged_entry_target(c.name);
    EXPECT_EQ(target ? std::optional<std::string>(target->string()) : std::nullopt, c.target) << "entry " << c.name;
  }
}

TEST_F(RestoreTest, ArchiveStagesTheDatabaseAndAudioAndNothingElse) {
  const std::string junk = "SQLite format 3" + std::string(1, '\0') + "junk that must not land anywhere";
  write_raw_zip(zip, {
                         {"manifest.json", R"({"app":"lintaVARNO"})"},
                         {"../vrno.db", junk},
                         {"/vrno.db", junk},
                         {"data/vrno.db", junk},
                         {"vrno.db", snapshot},
                         {"raw/" + audio_name('a'), "audio a"},
                         {"raw\\" + audio_name('b'), "audio b"},
                         {"raw/sub/" + audio_name('c'), "nested"},
                         {"raw/notes.json", "{}"},
                         {"raw/" + audio_name('d'), "/etc/passwd", UINT32_MAX, true},
                         {"raw/" + audio_name('a'), "audio a, the later copy"},
                     });
  auto staged = stage_restore(zip, staging());
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(*staged, staging() / "vrno.db");
  EXPECT_EQ(bytes_of(*staged), snapshot);
  EXPECT_EQ(staged_audio(), (std::map<std::string, std::string>{{audio_name('a'), "audio a, the later copy"},
                                                                {audio_name('b'), "audio b"}}));
  std::vector<std::string> everything;
  for (const auto& f : fs::recursive_directory_iterator(home.root()))
    if (!fs::is_directory(f.symlink_status())) everything.push_back(fs::relative(f.path(), home.root()).string());
  std::sort(everything.begin(), everything.end());
  EXPECT_EQ(everything, (std::vector<std::string>{
                            "backup.zip", "data/com.quarrow.app/restore-staging/raw/" + audio_name('a'),
                            "data/com.quarrow.app/restore-staging/raw/" + audio_name('b'),
                            "data/com.quarrow.app/restore-staging/vrno.db", "live/vrno.db", "live/vrno.db-shm",
                            "live/vrno.db-wal", "snapshot.db"}));
}

TEST_F(RestoreTest, SourcesWithoutStudyDataAreRefused) {
  write_raw_zip(zip, {{"manifest.json", "{}"}, {"raw/" + audio_name('a'), "audio"}});
  EXPECT_EQ(stage_restore(zip, staging()).error(), k_no_study_data_text);
  EXPECT_FALSE(fs::exists(staging()));
  write_raw_zip(zip, {{"vrno.db", "SQLite format 2 and more bytes"}});
  EXPECT_EQ(stage_restore(zip, staging()).error(), k_no_study_data_text);
  EXPECT_FALSE(fs::exists(staging()));

  write_bytes(home.root() / "notes.txt", "neither a database nor a zip file");
  EXPECT_EQ(stage_restore(home.root() / "notes.txt", staging()).error(), "lintaVARNO 백업 파일(.zip 또는 .db)이 아닙니다.");
  EXPECT_EQ(stage_restore(home.root() / "missing.zip", staging()).error(),
            "백업 파일을 열 수 없습니다: No such file or directory (os error 2)");
}

TEST_F(RestoreTest, RawDatabaseIsCopiedThroughSqliteWithTheRowsOfItsLog) {
  ASSERT_GT(fs::file_size(live.string() + "-wal"), 0u);
  // Copied byte by byte, the main file alone would miss every row of the log.
  fs::path byte_copy = home.root() / "byte-copy.db";
  fs::copy_file(live, byte_copy);
  EXPECT_NE(row_count(byte_copy), "120");

  auto staged = stage_restore(live, staging());
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(row_count(*staged), "120");
  EXPECT_EQ(fs::directory_iterator(staging() / "raw"), fs::directory_iterator()) << "no recordings beside it";
  EXPECT_EQ(row_count(live), "120") << "the source is left as it was";
  EXPECT_GT(fs::file_size(live.string() + "-wal"), 0u);
}

TEST_F(RestoreTest, AnAutomaticSnapshotBringsTheRecordingsOfItsFolder) {
  fs::path folder = home.root() / "backups";
  fs::create_directories(folder);
  fs::copy_file(snapshot_file, folder / "auto-2025-03-07.db");
  write_bytes(folder / "녹음" / audio_name('1', "wav"), "recording one");
  write_bytes(folder / "녹음" / "aud-note.wav", "not an archived name: it would not belong in the archive");
  write_bytes(folder / "녹음" / audio_name('2', "mp3"), "not a recording");
  auto staged = stage_restore(folder / "auto-2025-03-07.db", staging());
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(staged_audio(), (std::map<std::string, std::string>{{audio_name('1', "wav"), "recording one"}}));
}

TEST_F(RestoreTest, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeUnpacking) {
  struct statvfs info {};
  ASSERT_EQ(statvfs(home.root().c_str(), &info), 0);
  std::uint64_t free_bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  std::vector<RawZipEntry> entries = {{"vrno.db", snapshot}};
  for (std::uint64_t claimed = 0, i = 0; claimed <= free_bytes; ++i, claimed += 0xFFFFFFF0u) {
    char hex[33];
    std::snprintf(hex, sizeof hex, "%032llx", static_cast<unsigned long long>(i));
    entries.push_back({"raw/aud-" + std::string(hex) + ".mp3", "tiny", 0xFFFFFFF0u});
  }
  write_raw_zip(zip, entries);
  EXPECT_EQ(stage_restore(zip, staging()).error(), k_no_space_text);
  EXPECT_FALSE(fs::exists(staging()));
}

// A zip that is cut short or whose entries do not agree with their records
// is damaged; a file that is no zip at all is no backup. Either way nothing
// of it stays staged.
TEST_F(RestoreTest, DamagedArchivesAreRefusedAsDamagedAndLeaveNothingStaged) {
  const std::string damaged = "백업 파일이 손상되었습니다: ";
  write_raw_zip(zip, {{"vrno.db", snapshot}, {"raw/" + audio_name('a'), std::string(5000, 'a')}});
  const std::string whole = bytes_of(zip);
  struct Case {
    std::string what, bytes, text;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2), damaged + "Premature end of file"},
      {"cut in its directory", whole.substr(0, whole.size() - 30), damaged + "Premature end of file"},
      {"no zip at all", "plain text" + std::string(100, ' '), "lintaVARNO 백업 파일(.zip 또는 .db)이 아닙니다."},
  };
  for (const auto& c : cases) {
    write_bytes(zip, c.bytes);
    EXPECT_EQ(stage_restore(zip, staging()).error(), c.text) << c.what;
    EXPECT_FALSE(fs::exists(staging())) << c.what;
  }

  write_raw_zip(zip, {{"vrno.db", snapshot}, {"raw/" + audio_name('a'), std::string(5000, 'x'), 10}});
  auto longer = stage_restore(zip, staging());
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error(), damaged + "Zip archive inconsistent");
  EXPECT_FALSE(fs::exists(staging()));

  write_raw_zip(zip, {{"vrno.db", snapshot}, {"raw/" + audio_name('a'), "audio", UINT32_MAX, false, true}});
  auto bad_crc = stage_restore(zip, staging());
  ASSERT_FALSE(bad_crc);
  EXPECT_EQ(bad_crc.error(), damaged + "CRC error");
  EXPECT_FALSE(fs::exists(staging())) << "not even the database unpacked before the damaged entry";
}

// A foreign SQLite file as "vrno.db" followed by a damaged entry: the prepare
// is refused, nothing is left for a commit, and the learner's own database
// is the one that opens at the next start.
TEST_F(RestoreTest, ARefusedArchiveCanNeverReplaceTheStudyDatabase) {
  fs::path foreign = home.root() / "foreign.db";
  {
    Db db(foreign);
    db.exec("CREATE TABLE photo (id INTEGER PRIMARY KEY, path TEXT); INSERT INTO photo VALUES (1, 'x')");
  }
  write_raw_zip(zip, {{"vrno.db", bytes_of(foreign)}, {"raw/" + audio_name('a'), "audio", UINT32_MAX, false, true}});
  fs::path study = home.data_dir() / "vrno.db";
  make_wal_database(study, 30);
  {
    HeadlessClient core;
    auto prepared = core.call("restore_prepare", {{"source", zip.string()}});
    EXPECT_EQ(prepared["err"], "백업 파일이 손상되었습니다: CRC error") << prepared;
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_EQ(core.call("restore_commit")["err"], k_nothing_staged_text);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(core.finish(), 0);
    EXPECT_TRUE(core.events().empty()) << "no restart";
  }
  {
    HeadlessClient restarted;
    EXPECT_EQ(restarted.finish(), 0);
  }
  EXPECT_EQ(row_count(study), "30");
  Db db(study, SQLITE_OPEN_READONLY);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'photo'"), "0");
}

// Only a copy that passed this run's checks can be committed: a staging
// folder filled by hand, or prepared by an earlier run, is not.
TEST_F(RestoreTest, CommitNeedsAPrepareOfThisRun) {
  fs::create_directories(staging() / "raw");
  fs::copy_file(snapshot_file, staging() / "vrno.db");
  auto restart = []() -> Result<void> { return ok(); };
  EXPECT_EQ(commit_restore(home.data_dir(), restart).error(), k_nothing_staged_text);
  EXPECT_FALSE(fs::exists(marker()));

  {
    HeadlessClient earlier_run;
    EXPECT_TRUE(earlier_run.call("restore_prepare", {{"source", live.string()}}).contains("ok"));
    EXPECT_EQ(earlier_run.finish(), 0);
  }
  ASSERT_TRUE(fs::exists(staging() / "vrno.db"));
  HeadlessClient this_run;
  EXPECT_EQ(this_run.call("restore_commit")["err"], k_nothing_staged_text);
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(this_run.finish(), 0);
}

TEST_F(RestoreTest, ADiskThatRunsFullWhileUnpackingIsCleanedUp) {
  write_raw_zip(zip, {{"vrno.db", snapshot}, {"raw/" + audio_name('a'), std::string(300000, 'a')}});
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100000, 100000};  // as if the disk held no more than this per file
    setrlimit(RLIMIT_FSIZE, &limit);
    auto staged = stage_restore(zip, staging());
    std::string text = staged ? "staged" : staged.error();
    (void)!write(out[1], text.data(), text.size());
    _exit(0);
  }
  close(out[1]);
  char buffer[512];
  ssize_t n = read(out[0], buffer, sizeof buffer);
  close(out[0]);
  waitpid(child, nullptr, 0);
  std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_TRUE(text.starts_with("백업 파일을 풀지 못했습니다: File too large")) << text;
  EXPECT_FALSE(fs::exists(staging()));
}

// A copy of the snapshot with some bytes of a table page overwritten.
void write_corrupt_database(const fs::path& path, const std::string& snapshot) {
  std::string bytes = snapshot;
  for (std::size_t i = 4096 + 8; i < 4096 + 200; ++i) bytes[i] = '\x7f';
  write_bytes(path, bytes);
}

TEST_F(RestoreTest, PrepareRefusesDamagedCopiesAndFailedMigrationsAndClearsStaging) {
  ASSERT_GT(snapshot.size(), 3 * 4096u);
  fs::path corrupt = home.root() / "corrupt.db";
  write_corrupt_database(corrupt, snapshot);
  // A raw file is read through SQLite, which already trips over the damage.
  EXPECT_EQ(prepare_restore(home.data_dir(), corrupt).error(),
            "백업 파일을 복사하지 못했습니다: database disk image is malformed");
  // Inside an archive the damaged copy is staged as it is; the check finds it.
  write_raw_zip(zip, {{"vrno.db", bytes_of(corrupt)}});
  EXPECT_EQ(prepare_restore(home.data_dir(), zip).error(), k_not_this_app_text);
  EXPECT_FALSE(fs::exists(staging()));

  struct Case {
    std::vector<std::pair<int, int>> rows;
    bool accepted;
  } cases[] = {{{{1, 1}, {2, 1}}, true}, {{{1, 1}, {2, 0}}, false}, {{}, true}};
  for (const auto& c : cases) {
    fs::path source = home.root() / "bookkeeping.db";
    fs::remove(source);
    {
      Db db(source);
      db.exec("CREATE TABLE test (id INTEGER PRIMARY KEY)");
      add_bookkeeping(db, c.rows);
    }
    auto prepared = prepare_restore(home.data_dir(), source);
    EXPECT_EQ(prepared.has_value(), c.accepted) << c.rows.size();
    EXPECT_EQ(fs::exists(staging() / "vrno.db"), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(prepared.error(), k_not_this_app_text);
    }
  }
}

TEST_F(RestoreTest, PrepareRemovesAStaleMarkerFirst) {
  write_bytes(marker(), "1");
  write_bytes(home.root() / "notes.txt", "not a backup");
  EXPECT_FALSE(prepare_restore(home.data_dir(), home.root() / "notes.txt"));
  EXPECT_FALSE(fs::exists(marker()));
  write_bytes(marker(), "1");
  EXPECT_TRUE(prepare_restore(home.data_dir(), live));
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(RestoreTest, CommitWritesTheMarkerAndTakesItBackWhenTheRestartFails) {
  int restarts = 0;
  auto restart_ok = [&]() -> Result<void> {
    ++restarts;
    EXPECT_EQ(bytes_of(marker()), "1") << "the marker is in place before the restart";
    return ok();
  };
  EXPECT_EQ(commit_restore(home.data_dir(), restart_ok).error(), k_nothing_staged_text);
  EXPECT_EQ(restarts, 0);
  EXPECT_FALSE(fs::exists(marker()));

  ASSERT_TRUE(prepare_restore(home.data_dir(), live));
  auto failing = []() -> Result<void> { return fail("cannot start the program again"); };
  EXPECT_EQ(commit_restore(home.data_dir(), failing).error(), "cannot start the program again");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(fs::exists(staging() / "vrno.db")) << "the staged copy stays for another try";

  EXPECT_TRUE(commit_restore(home.data_dir(), restart_ok));
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(bytes_of(marker()), "1");

  cancel_restore(home.data_dir());
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_EQ(commit_restore(home.data_dir(), restart_ok).error(), k_nothing_staged_text);
}

TEST_F(RestoreTest, CommandsThroughTheCore) {
  HeadlessClient core;
  EXPECT_EQ(core.call("restore_commit")["err"], k_nothing_staged_text);
  EXPECT_TRUE(core.call("restore_cancel")["ok"].is_null());
  auto prepared = core.call("restore_prepare", {{"source", live.string()}});
  EXPECT_EQ(prepared["ok"], (staging() / "vrno.db").string()) << prepared;
  EXPECT_EQ(core.call("restore_prepare", nlohmann::json::object())["err"],
            "invalid args `source` for command `restore_prepare`: command restore_prepare missing required key source");
  // A successful commit never answers: the core announces the restart and exits.
  EXPECT_THROW(core.send_raw_line(R"({"id":99,"cmd":"restore_commit","args":{}})"), std::runtime_error);
  EXPECT_EQ(core.finish(), 0);
  const std::vector<nlohmann::json> restart_only = {{{"event", "restart"}}};
  EXPECT_EQ(core.events(), restart_only);
  EXPECT_EQ(bytes_of(marker()), "1");
}

}  // namespace
}  // namespace quarrow::testing
