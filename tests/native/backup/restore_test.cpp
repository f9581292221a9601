// Staging a restore: entry names, raw database sources with their log, the
// free-space cap, the size a database entry may have, the checks of the
// staged database, the marker, the restore steps taken one at a time, and a
// prepare stopped by the program's end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <limits>
#include <thread>

#include "backup/restore.h"
#include "backup_fixtures.h"
#include "db/checksums.h"
#include "platform/disk_full.h"
#include "support/headless_client.h"
#include "support/learner_text.h"
#include "support/process_status.h"

namespace quarrow::testing {
namespace {

using namespace quarrow::backup;

const std::string k_crc_damage_text = "백업 파일이 손상되었습니다: 내용이 기록된 검사값과 맞지 않습니다.";

// The archived audio name numbered `number`: its 32 hex digits count up.
inline std::string numbered_audio_name(std::uint64_t number, const std::string& extension = "mp3") {
  char hex[33];
  std::snprintf(hex, sizeof hex, "%032llx", static_cast<unsigned long long>(number));
  return "aud-" + std::string(hex) + "." + extension;
}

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
  RestoreSteps steps;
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
            "백업 파일을 열 수 없습니다: 파일이나 폴더가 없습니다.");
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
  for (std::uint64_t claimed = 0, i = 0; claimed <= free_bytes; ++i, claimed += 0xFFFFFFF0u)
    entries.push_back({"raw/" + numbered_audio_name(i), "tiny", 0xFFFFFFF0u});
  write_raw_zip(zip, entries);
  EXPECT_EQ(stage_restore(zip, staging()).error(), k_no_space_text);
  EXPECT_FALSE(fs::exists(staging()));
}

// A copy of the snapshot with some bytes of a table page overwritten.
void write_corrupt_database(const fs::path& path, const std::string& snapshot) {
  std::string bytes = snapshot;
  for (std::size_t i = 4096 + 8; i < 4096 + 200; ++i) bytes[i] = '\x7f';
  write_bytes(path, bytes);
}

using quarrow::testing::has_latin_letter;

// A zip that is cut short or whose entries do not agree with their records,
// and a raw database whose pages do not hold together, are damaged backups.
// The learner is told what is damaged in Korean alone, the library's words
// go to standard error, and nothing of the backup stays staged.
TEST_F(RestoreTest, DamagedBackupsAreToldInKoreanAloneAndLeaveNothingStaged) {
  const std::string damaged = "백업 파일이 손상되었습니다: ";
  write_raw_zip(zip, {{"vrno.db", snapshot}, {"raw/" + audio_name('a'), std::string(5000, 'a')}});
  const std::string whole = bytes_of(zip);
  write_raw_zip(zip, {{"vrno.db", snapshot}, {"raw/" + audio_name('a'), std::string(5000, 'x'), 10}});
  const std::string longer = bytes_of(zip);
  write_raw_zip(zip, {{"vrno.db", snapshot}, {"raw/" + audio_name('a'), "audio", UINT32_MAX, false, true}});
  const std::string bad_crc = bytes_of(zip);
  write_corrupt_database(home.root() / "page.db", snapshot);
  const std::string bad_page = bytes_of(home.root() / "page.db");
  struct Case {
    std::string what, name, bytes, text;
  } cases[] = {
      {"cut short", "cut.zip", whole.substr(0, whole.size() / 2), damaged + "파일이 중간에 잘려 있습니다."},
      {"cut in its directory", "cut-directory.zip", whole.substr(0, whole.size() - 30),
       damaged + "파일이 중간에 잘려 있습니다."},
      {"an entry longer than its record", "longer.zip", longer, damaged + "파일의 목록과 내용이 서로 맞지 않습니다."},
      {"an entry whose CRC does not match", "crc.zip", bad_crc, k_crc_damage_text},
      {"a database with a damaged page", "page.db", bad_page, damaged + "학습 데이터베이스의 내용을 읽을 수 없습니다."},
      {"a database cut short", "half.db", snapshot.substr(0, snapshot.size() / 2),
       damaged + "학습 데이터베이스의 내용을 읽을 수 없습니다."},
  };
  const fs::path errors = home.root() / "core-errors.txt";
  HeadlessClient core({}, {"sh", "-c", "exec \"$0\" 2>\"" + errors.string() + "\""});
  for (const auto& c : cases) {
    fs::path source = home.root() / c.name;
    write_bytes(source, c.bytes);
    auto prepared = core.call("restore_prepare", {{"source", source.string()}});
    const std::string text = prepared.value("err", "");
    EXPECT_EQ(text, c.text) << c.what << ": " << prepared;
    EXPECT_FALSE(has_latin_letter(text)) << c.what << ": " << text;
    EXPECT_EQ(text.find(home.root().string()), std::string::npos) << c.what << ": " << text;
    EXPECT_FALSE(fs::exists(staging())) << c.what;
  }
  EXPECT_EQ(core.finish(), 0);
  const std::string words = bytes_of(errors);
  EXPECT_NE(words.find("CRC error"), std::string::npos) << words;
  EXPECT_NE(words.find("database disk image is malformed"), std::string::npos) << "SQLite's own words: " << words;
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
    EXPECT_EQ(prepared["err"], k_crc_damage_text) << prepared;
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
  EXPECT_EQ(steps.commit(home.data_dir(), restart).error(), k_nothing_staged_text);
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
  EXPECT_EQ(text, "백업 파일을 풀지 못했습니다: 파일이 너무 커서 쓸 수 없습니다.");
  EXPECT_FALSE(fs::exists(staging()));
}

// A raw file is read through SQLite, which already trips over the damage;
// inside an archive the damaged copy is staged as it is, and the check finds it.
TEST_F(RestoreTest, PrepareRefusesADamagedCopyInsideAnArchiveAndClearsStaging) {
  ASSERT_GT(snapshot.size(), 3 * 4096u);
  fs::path corrupt = home.root() / "corrupt.db";
  write_corrupt_database(corrupt, snapshot);
  write_raw_zip(zip, {{"vrno.db", bytes_of(corrupt)}});
  EXPECT_EQ(steps.prepare(home.data_dir(), zip).error(), k_not_this_app_text);
  EXPECT_FALSE(fs::exists(staging()));
}

// The core applies the page's rule itself, so that no caller of the core can
// stage another program's database: this program's migrations (fewer from
// an older version; LF checksums are repaired first), none of them failed.
// A copy is staged as the next start loads it, with its pending migrations
// applied; one whose schema is ahead of its bookkeeping is refused.
TEST_F(RestoreTest, PrepareRefusesWhatIsNotThisProgramsStudyDatabase) {
  MIGRATION_CHECKSUM_VARIANTS.set(build_migration_checksum_variants(database_migrations()));
  std::string lf_checksum = to_hex(sha384(to_lf(database_migrations()[1].sql)));
  const std::string version_5 = "INSERT INTO applied_migration VALUES (5, 'x', CURRENT_TIMESTAMP, 1, zeroblob(48), 1);";
  struct Case {
    std::string what, sql;
    std::string_view refusal;  // empty: accepted
  } cases[] = {
      {"this program's database", "", ""},
      {"an older version with fewer migrations", "DROP TABLE gen_progress; DELETE FROM applied_migration WHERE version = 4",
       ""},
      {"the newest migration's row missing, its table present", "DELETE FROM applied_migration WHERE version = 4",
       k_own_schema_text},
      {"checksums of the LF texts", "UPDATE applied_migration SET checksum = X'" + lf_checksum + "' WHERE version = 2", ""},
      {"another program's database", "DROP TABLE applied_migration", k_foreign_backup_text},
      {"an empty bookkeeping table", "DELETE FROM applied_migration", k_foreign_backup_text},
      {"another checksum", "UPDATE applied_migration SET checksum = zeroblob(48) WHERE version = 2", k_foreign_backup_text},
      {"a version this program does not ship", "UPDATE applied_migration SET version = 0 WHERE version = 1",
       k_foreign_backup_text},
      {"a newer version", version_5, k_newer_backup_text},
      {"a newer version with another checksum",
       version_5 + "UPDATE applied_migration SET checksum = zeroblob(48) WHERE version = 2", k_newer_backup_text},
      {"a migration that did not succeed", "UPDATE applied_migration SET success = 0 WHERE version = 3",
       k_not_this_app_text},
  };
  for (const auto& c : cases) {
    fs::path source = home.root() / "candidate.db";
    fs::copy_file(snapshot_file, source, fs::copy_options::overwrite_existing);
    if (!c.sql.empty()) Db(source).exec(c.sql);
    write_raw_zip(zip, {{"vrno.db", bytes_of(source)}, {"raw/" + audio_name('a'), "audio"}});
    for (const auto& candidate : {source, zip}) {
      auto prepared = steps.prepare(home.data_dir(), candidate);
      EXPECT_EQ(prepared ? std::string_view() : std::string_view(prepared.error()), c.refusal)
          << c.what << " in " << candidate.filename();
      EXPECT_EQ(fs::exists(staging()), c.refusal.empty()) << c.what << ": a refused copy stages nothing";
      if (prepared) {
        Db staged(*prepared, SQLITE_OPEN_READONLY);
        EXPECT_EQ(staged.scalar("SELECT group_concat(version) FROM applied_migration"), "1,2,3,4") << c.what;
        EXPECT_EQ(staged.scalar("SELECT COUNT(*) FROM gen_progress"), "0") << c.what;
      }
      ASSERT_TRUE(steps.cancel(home.data_dir()));
    }
  }
}

TEST_F(RestoreTest, PrepareRemovesAStaleMarkerFirst) {
  write_bytes(marker(), "1");
  write_bytes(home.root() / "notes.txt", "not a backup");
  EXPECT_FALSE(steps.prepare(home.data_dir(), home.root() / "notes.txt"));
  EXPECT_FALSE(fs::exists(marker()));
  write_bytes(marker(), "1");
  EXPECT_TRUE(steps.prepare(home.data_dir(), live));
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(RestoreTest, CommitWritesTheMarkerAndTakesItBackWhenTheRestartFails) {
  int restarts = 0;
  auto restart_ok = [&]() -> Result<void> {
    ++restarts;
    EXPECT_EQ(bytes_of(marker()), bytes_of(staging() / "prepared")) << "the marker names the staged copy before the restart";
    return ok();
  };
  EXPECT_EQ(steps.commit(home.data_dir(), restart_ok).error(), k_nothing_staged_text);
  EXPECT_EQ(restarts, 0);
  EXPECT_FALSE(fs::exists(marker()));

  ASSERT_TRUE(steps.prepare(home.data_dir(), live));
  auto failing = []() -> Result<void> { return fail("cannot start the program again"); };
  EXPECT_EQ(steps.commit(home.data_dir(), failing).error(), "cannot start the program again");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(fs::exists(staging() / "vrno.db")) << "the staged copy stays for another try";

  EXPECT_TRUE(steps.commit(home.data_dir(), restart_ok));
  EXPECT_EQ(restarts, 1);
  const std::string token = bytes_of(marker());
  EXPECT_EQ(token.size(), 32u) << token;
  EXPECT_EQ(bytes_of(staging() / "prepared"), token);
}

// Once the marker is written nothing but the restart may follow: a later
// prepare would replace the confirmed copy, a cancel would take it away.
TEST_F(RestoreTest, AfterTheCommitEveryStepIsRefusedUntilTheRestart) {
  ASSERT_TRUE(steps.prepare(home.data_dir(), live));
  const std::string first_token = bytes_of(staging() / "prepared");
  ASSERT_TRUE(steps.prepare(home.data_dir(), snapshot_file));
  const std::string token = bytes_of(staging() / "prepared");
  EXPECT_NE(token, first_token) << "each prepare marks its copy with a token of its own";

  std::vector<std::string> during_restart;
  auto restart = [&]() -> Result<void> {
    during_restart.push_back(steps.prepare(home.data_dir(), live).error());
    during_restart.push_back(steps.cancel(home.data_dir()).error());
    return ok();
  };
  ASSERT_TRUE(steps.commit(home.data_dir(), restart));
  const std::string committed(k_restore_committed_text);
  EXPECT_EQ(during_restart, (std::vector<std::string>{committed, committed}));
  EXPECT_EQ(steps.prepare(home.data_dir(), live).error(), committed);
  EXPECT_EQ(steps.cancel(home.data_dir()).error(), committed);
  EXPECT_EQ(steps.commit(home.data_dir(), restart).error(), committed);
  EXPECT_EQ(bytes_of(marker()), token);
  EXPECT_EQ(bytes_of(staging() / "prepared"), token);
  EXPECT_EQ(committed_restore(home.data_dir()), CommittedRestore::Confirmed);

  // The next run may cancel what it finds, and cannot commit it.
  RestoreSteps next_run;
  EXPECT_EQ(next_run.commit(home.data_dir(), restart).error(), k_nothing_staged_text);
  EXPECT_TRUE(next_run.cancel(home.data_dir()));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(staging()));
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
  EXPECT_EQ(bytes_of(marker()), bytes_of(staging() / "prepared"));
}

// A study database as this program at `version` made it (its first
// migrations with their bookkeeping, after `before`), the setting "who"
// naming it; `lf` writes the migration texts with LF line ends, as an earlier
// build did, recording their checksums.
void write_study_database_at(const fs::path& path, std::size_t version, const std::string& who,
                             const std::string& before = "", bool lf = false) {
  auto migrations = database_migrations();
  migrations.resize(version);
  if (lf)
    for (auto& migration : migrations) migration.sql = to_lf(migration.sql);
  Db db(path);
  if (!before.empty()) db.exec(before);
  auto migrated = apply_migrations(db.raw(), migrations);
  ASSERT_TRUE(migrated) << migrated.error();
  db.exec("INSERT INTO app_setting (key, value) VALUES ('who', '" + who + "')");
}

// A study database of this program whose setting "who" names it.
void write_study_database(const fs::path& path, const std::string& who) {
  fs::create_directories(path.parent_path());
  write_study_database_at(path, database_migrations().size(), who);
}

// Another program's database, with a setting table of its own.
void write_foreign_database(const fs::path& path, const std::string& who) {
  Db db(path);
  db.exec("CREATE TABLE app_setting (key TEXT PRIMARY KEY, value TEXT); INSERT INTO app_setting VALUES ('who', '" +
          who + "')");
}

std::string who_of(const fs::path& path) {
  Db db(path, SQLITE_OPEN_READONLY);
  return db.scalar("SELECT value FROM app_setting WHERE key = 'who'");
}

TEST_F(RestoreTest, TheCoreRefusesAnotherProgramsDatabaseAndStagesNothing) {
  fs::path foreign = home.root() / "foreign.db";
  write_foreign_database(foreign, "foreign");
  write_raw_zip(zip, {{"vrno.db", bytes_of(foreign)}, {"raw/" + audio_name('a'), "audio"}});
  HeadlessClient core;
  for (const auto& source : {zip, foreign}) {
    EXPECT_EQ(core.call("restore_prepare", {{"source", source.string()}})["err"], k_foreign_backup_text) << source;
    EXPECT_FALSE(fs::exists(staging())) << source;
    EXPECT_EQ(core.call("restore_commit")["err"], k_nothing_staged_text) << source;
    EXPECT_FALSE(fs::exists(marker())) << source;
  }
  EXPECT_EQ(core.finish(), 0);
  EXPECT_TRUE(core.events().empty()) << "no restart";
}

// A copy whose bookkeeping lacks the row of its newest migration while that
// migration's table is there passes every check of the rows, but the next
// start could not load it: its schema is not the one its versions make. The
// prepare refuses it; the learner's database is the one that loads afterwards.
TEST_F(RestoreTest, ACopyAheadOfItsBookkeepingIsRefusedAndTheStudyDatabaseStillLoads) {
  write_study_database(home.data_dir() / "vrno.db", "mine");
  fs::path backup_db = home.root() / "backup.db";
  write_study_database(backup_db, "backup");
  Db(backup_db).exec("DELETE FROM applied_migration WHERE version = 4");
  write_raw_zip(zip, {{"vrno.db", bytes_of(backup_db)}});
  {
    HeadlessClient core;
    EXPECT_EQ(core.call("restore_prepare", {{"source", zip.string()}})["err"], k_own_schema_text);
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_EQ(core.call("restore_commit")["err"], k_nothing_staged_text);
    EXPECT_EQ(core.finish(), 0);
    EXPECT_TRUE(core.events().empty()) << "no restart";
  }
  HeadlessClient next_start;
  const std::string url = "sqlite:vrno.db";
  ASSERT_EQ(next_start.call("sql|load", {{"db", url}})["ok"], url);
  auto who = next_start.call("sql|select", {{"db", url},
                                            {"query", "SELECT value FROM app_setting WHERE key = 'who'"},
                                            {"values", nlohmann::json::array()}});
  EXPECT_EQ(who["ok"], nlohmann::json::parse(R"([{"value":"mine"}])")) << who;
  EXPECT_EQ(next_start.finish(), 0);
}

// An older program's study database: every migration but the last, with
// its bookkeeping, and the setting "who".
void write_older_study_database(const fs::path& path, const std::string& who) {
  write_study_database(path, who);
  Db(path).exec("DROP TABLE gen_progress; DELETE FROM applied_migration WHERE version = 4");
}

// Nothing a backup's database brings runs: a copy that holds a trigger, a view
// or a virtual table is refused in time, before any of it runs, and stages
// nothing; the learner's database loads as it was and a good backup prepares
// next. A plain older copy comes back migrated after the restart.
TEST_F(RestoreTest, NothingOfACopysOwnRunsAndOnlyAPlainCopyIsRestored) {
  const std::string after_bookkeeping = "CREATE TRIGGER own AFTER INSERT ON applied_migration BEGIN ";
  const std::string endless_view =
      "CREATE VIEW endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) AS n FROM c;";
  struct Case {
    std::string what, sql;
    bool refused = true;
  } cases[] = {
      {"a trigger that empties the bookkeeping", after_bookkeeping + "DELETE FROM applied_migration; END"},
      {"a trigger that records a version of its own",
       after_bookkeeping + "INSERT INTO applied_migration VALUES (99, 'x', CURRENT_TIMESTAMP, 1, zeroblob(48), 1); END"},
      {"a trigger that rewrites the settings", after_bookkeeping + "UPDATE app_setting SET value = 'changed'; END"},
      {"a trigger that raises the disk-full words",
       after_bookkeeping + "SELECT RAISE(ABORT, '" + kDiskFullText + "'); END"},
      {"a trigger that reads an endless view",
       endless_view + after_bookkeeping + "UPDATE app_setting SET value = (SELECT n FROM endless); END"},
      {"a view alone", "CREATE VIEW settings AS SELECT * FROM app_setting"},
      {"a virtual table alone", "CREATE VIRTUAL TABLE words USING fts5(body)"},
      {"a virtual table whose schema row names a root page",
       "CREATE VIRTUAL TABLE words USING fts5(body); PRAGMA writable_schema = ON;"
       "UPDATE sqlite_master SET rootpage = 2 WHERE name = 'words'"},
      {"a plain older copy", "", false},  // last: it replaces the learner's database
  };
  write_study_database(home.data_dir() / "vrno.db", "mine");
  fs::path good = home.root() / "good.db";
  write_older_study_database(good, "good");
  for (const auto& c : cases) {
    fs::path backup_db = home.root() / "candidate.db";
    fs::remove(backup_db);
    write_older_study_database(backup_db, "backup");
    if (!c.sql.empty()) Db(backup_db).exec(c.sql);
    write_raw_zip(zip, {{"vrno.db", bytes_of(backup_db)}});
    HeadlessClient core;
    core.set_wait_limit(std::chrono::seconds(60));
    auto started = std::chrono::steady_clock::now();
    auto prepared = core.call("restore_prepare", {{"source", zip.string()}});
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, k_staged_check_time_limit + std::chrono::seconds(5)) << c.what;
    if (c.refused) {
      EXPECT_EQ(prepared["err"], k_schema_code_text) << c.what << ": " << prepared;
      EXPECT_FALSE(fs::exists(staging())) << c.what << ": a refused copy stages nothing";
      EXPECT_EQ(core.call("restore_commit")["err"], k_nothing_staged_text) << c.what;
      EXPECT_TRUE(core.call("restore_prepare", {{"source", good.string()}}).contains("ok")) << c.what;
      EXPECT_TRUE(core.call("restore_cancel")["ok"].is_null()) << c.what;
    } else {
      EXPECT_TRUE(prepared.contains("ok")) << c.what << ": " << prepared;
      EXPECT_THROW(core.send_raw_line(R"({"id":99,"cmd":"restore_commit","args":{}})"), std::runtime_error);
    }
    EXPECT_EQ(core.finish(), 0) << c.what;

    HeadlessClient next_start;
    const std::string url = "sqlite:vrno.db";
    ASSERT_EQ(next_start.call("sql|load", {{"db", url}})["ok"], url) << c.what;
    auto rows = next_start.call(
        "sql|select", {{"db", url},
                       {"query", "SELECT (SELECT group_concat(version) FROM applied_migration) AS versions, value "
                                 "FROM app_setting WHERE key = 'who'"},
                       {"values", nlohmann::json::array()}});
    const std::string who = c.refused ? "mine" : "backup";
    EXPECT_EQ(rows["ok"], nlohmann::json::array({{{"versions", "1,2,3,4"}, {"value", who}}})) << c.what << ": " << rows;
    EXPECT_EQ(next_start.finish(), 0) << c.what;
  }
}

// Every row of a database's schema table (type, name, table, statement with
// LF line ends), one a line, in order.
std::string schema_text(const fs::path& path) {
  Db db(path, SQLITE_OPEN_READONLY);
  return db.scalar(
      "SELECT group_concat(type || ' ' || name || ' ' || tbl_name || ' ' || ifnull(replace(sql, char(13), ''), '-'), "
      "char(10)) FROM (SELECT * FROM sqlite_master ORDER BY type, name)");
}

// SQL that leaves the note table's row counter `rows_left` short of SQLite's
// largest row number, in its sqlite_sequence row stored as `stored` ("" as
// an integer, "text" or "real"), or in its largest rowid alone.
std::string note_counter(std::int64_t rows_left, std::string_view stored = "") {
  const std::string highest = std::to_string(std::numeric_limits<std::int64_t>::max() - rows_left);
  if (stored == "rowid")
    return "INSERT INTO note (id, memo) VALUES (" + highest + ", 'last'); UPDATE sqlite_sequence SET seq = 1";
  const std::string seq = stored == "text" ? "'" + highest + "'" : stored == "real" ? highest + ".0" : highest;
  return "INSERT INTO note (memo) VALUES ('first'); UPDATE sqlite_sequence SET seq = " + seq + " WHERE name = 'note'";
}

// Only the program's own schema comes back, with room for new rows. A copy
// whose schema table is not what this program's migrations make for the
// versions it records, or one whose AUTOINCREMENT table could number few or
// no more rows, is refused before anything of it runs (a raw database before
// the copy runs its statements), stages nothing and leaves the learner's
// database as it was. A copy the program made, at any version, comes back
// with the schema of a fresh database.
TEST_F(RestoreTest, OnlyTheProgramsOwnSchemaWithRoomForNewRowsComesBack) {
  MIGRATION_CHECKSUM_VARIANTS.set(build_migration_checksum_variants(database_migrations()));
  const std::string bookkeeping_with_a_check =
      "CREATE TABLE applied_migration (version BIGINT PRIMARY KEY, description TEXT NOT NULL, installed_on TIMESTAMP "
      "NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, checksum BLOB NOT NULL, execution_time BIGINT "
      "NOT NULL CHECK (length(hex(zeroblob(1000))) > 0))";
  const std::string temporary_note =
      "INSERT INTO note (memo) VALUES ('memo'); PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
      "replace(sql, 'CREATE TABLE note', 'CREATE /*x*/ TEMP TABLE note') WHERE name = 'note'";
  struct Case {
    std::string what;
    std::size_t version = 4;
    std::string before, after;
    std::string_view refusal;  // empty: accepted
    bool lf = false;
  } cases[] = {
      // A statement that is no plain CREATE TABLE or INDEX counts as code of the copy's.
      {"a table whose statement makes it temporary", 4, "", temporary_note, k_schema_code_text},
      {"a CHECK of its own on the bookkeeping", 4, bookkeeping_with_a_check, "", k_own_schema_text},
      {"an expression index of its own on the settings", 4, "", "CREATE INDEX own ON app_setting (length(value))",
       k_own_schema_text},
      {"a column of its own", 4, "", "ALTER TABLE note ADD COLUMN own TEXT", k_own_schema_text},
      {"an index of the program's missing", 4, "", "DROP INDEX idx_response_attempt", k_own_schema_text},
      {"version 1", 1, "", "", ""},
      {"version 2", 2, "", "", ""},
      {"version 3", 3, "", "", ""},
      {"version 4", 4, "", "", ""},
      {"version 4 from LF texts, its checksums repaired", 4, "", "", "", true},
      {"a row counter at the largest row number", 4, "", note_counter(0), k_counters_exhausted_text},
      {"a row counter within 2^32 rows of it", 4, "", note_counter((std::int64_t{1} << 32) - 1),
       k_counters_exhausted_text},
      {"a row counter at it, stored as text", 4, "", note_counter(0, "text"), k_counters_exhausted_text},
      {"an older copy's row counter near it, stored as a real number", 1, "", note_counter(1000, "real"),
       k_counters_exhausted_text},
      {"a largest rowid near it, the row counter low", 4, "", note_counter(5, "rowid"), k_counters_exhausted_text},
      {"a row counter with room for 2^32 rows", 4, "", note_counter(std::int64_t{1} << 32), ""},
  };
  fs::path study = home.data_dir() / "vrno.db";
  write_study_database(study, "mine");
  const std::string study_bytes = bytes_of(study);
  fs::path fresh = home.root() / "fresh.db";
  write_study_database(fresh, "fresh");
  auto restart = []() -> Result<void> { return ok(); };
  for (const auto& c : cases) {
    fs::path source = home.root() / "candidate.db";
    fs::remove(source);
    write_study_database_at(source, c.version, "backup", c.before, c.lf);
    if (!c.after.empty()) Db(source).exec(c.after);
    write_raw_zip(zip, {{"vrno.db", bytes_of(source)}});
    for (const auto& candidate : {source, zip}) {
      const std::string what = c.what + " in " + candidate.filename().string();
      RestoreSteps run;  // one run of the program for each copy
      auto prepared = run.prepare(home.data_dir(), candidate);
      if (!c.refusal.empty()) {
        EXPECT_EQ(prepared ? std::string("staged") : prepared.error(), c.refusal) << what;
        EXPECT_FALSE(fs::exists(staging())) << what;
        EXPECT_EQ(run.commit(home.data_dir(), restart).error(), k_nothing_staged_text) << what;
      } else {
        ASSERT_TRUE(prepared) << what << ": " << prepared.error();
        EXPECT_EQ(schema_text(*prepared), schema_text(fresh)) << what;
        EXPECT_EQ(who_of(*prepared), "backup") << what;
      }
      EXPECT_EQ(bytes_of(study), study_bytes) << what;
      fs::remove_all(staging());
      fs::remove(marker());
    }
  }
}

// The copy of a raw database is one statement on the backup's file: it, too,
// stops when told to, and stages nothing.
TEST_F(RestoreTest, ACopyToldToStopStagesNothing) {
  fs::path large = home.root() / "large" / "vrno.db";
  make_wal_database(large, 20'000);
  auto staged = stage_restore(large, staging(), [] { return true; });
  ASSERT_FALSE(staged);
  EXPECT_FALSE(fs::exists(staging()));
}

// The checks' time starts when they do: however long the staging took (a
// slow disk, a great many recordings), the checks get the whole of it.
TEST_F(RestoreTest, ASlowStagingLeavesTheChecksTheirWholeTime) {
  constexpr std::chrono::milliseconds k_check_time{1500};
  RestoreSteps slow_disk({k_check_time, [&] { std::this_thread::sleep_for(k_check_time * 2); }});
  write_raw_zip(zip, {{"vrno.db", snapshot}});
  auto prepared = slow_disk.prepare(home.data_dir(), zip);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(*prepared, staging() / "vrno.db");
}

// A cancel that arrives while a prepare runs stops it: the prepare answers
// that it was cancelled, the cancel answers once it has stopped, nothing
// stays staged or committable, and the next prepare goes ahead.
TEST_F(RestoreTest, ACancelStopsAPrepareUnderWay) {
  std::promise<void> staged;
  std::atomic<bool> paused{false};
  RestoreSteps pausing({k_staged_check_time_limit, [&] {
                          if (paused.exchange(true)) return;
                          staged.set_value();
                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        }});
  write_raw_zip(zip, {{"vrno.db", snapshot}});
  Result<fs::path> first = fail(std::string("not answered"));
  std::thread prepare([&] { first = pausing.prepare(home.data_dir(), zip); });
  staged.get_future().wait();
  auto cancelled = pausing.cancel(home.data_dir());
  prepare.join();
  EXPECT_TRUE(cancelled) << cancelled.error();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), k_prepare_cancelled_text);
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_EQ(pausing.commit(home.data_dir(), [] { return ok(); }).error(), k_nothing_staged_text);
  auto again = pausing.prepare(home.data_dir(), zip);
  EXPECT_TRUE(again) << again.error();
}

// A deflated archive of one file, small on disk however large the file.
void write_deflated_zip(const fs::path& zip_path, const fs::path& file, const std::string& name) {
  int error = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
  ASSERT_NE(source, nullptr);
  ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

// Bookkeeping values of megabytes were never written by this program. The
// copy is refused before any of them is read: in well under a second of the
// core's work and without its memory growing by their size.
TEST_F(RestoreTest, BookkeepingValuesFarLargerThanTheProgramWritesAreRefusedAtOnce) {
  constexpr int k_value_bytes = 100'000'000;
  fs::path big = home.root() / "big.db";
  fs::copy_file(snapshot_file, big);
  Db(big).exec("UPDATE applied_migration SET checksum = zeroblob(" + std::to_string(k_value_bytes) + ") WHERE version = 4");
  write_deflated_zip(zip, big, "vrno.db");
  fs::remove(big);
  ASSERT_LT(fs::file_size(zip), 5'000'000u);

  HeadlessClient core;
  ASSERT_TRUE(core.call("restore_cancel")["ok"].is_null());
  const std::uint64_t before = process_status_bytes(core.pid(), "VmHWM:");
  auto started = std::chrono::steady_clock::now();
  auto prepared = core.call("restore_prepare", {{"source", zip.string()}});
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(prepared["err"], k_foreign_backup_text) << prepared;
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_LT(process_status_bytes(core.pid(), "VmHWM:") - before, std::uint64_t(k_value_bytes)) << "the core read a value";
  EXPECT_LT(took, std::chrono::seconds(20)) << "unpacking the copy is the only work that grows with it";
  EXPECT_EQ(core.finish(), 0);
}

// A good archive is prepared; then a second prepare, of another program's
// database or of a damaged archive, goes out together with the commit.
// Whichever step runs first, the next start finds the old database or the
// confirmed copy, never the second archive's, and a restart always brings the
// confirmed copy.
TEST(RestoreRace, ASecondPrepareSentWithTheCommitNeverReplacesTheConfirmedCopy) {
  std::map<std::string, int> outcomes;
  for (int round = 0; round < 8; ++round) {
    const bool foreign = round % 2 == 0;
    const std::string trial = std::string(foreign ? "foreign" : "damaged") + " second archive, round " + std::to_string(round);
    TempHome home;
    fs::path data = home.data_dir();
    write_study_database(data / "vrno.db", "old");
    fs::path good_db = home.root() / "good.db", second_db = home.root() / "second.db";
    write_study_database(good_db, "confirmed");
    if (foreign) {
      write_foreign_database(second_db, "second");
    } else {
      write_study_database(second_db, "second");
    }
    fs::path good = home.root() / "good.zip", second = home.root() / "second.zip";
    write_raw_zip(good, {{"vrno.db", bytes_of(good_db)}});
    write_raw_zip(second, {{"vrno.db", bytes_of(second_db)}, {"raw/" + audio_name('a'), "audio", UINT32_MAX, false, !foreign}});

    bool restarted = false;
    {
      HeadlessClient core;
      ASSERT_TRUE(core.call("restore_prepare", {{"source", good.string()}}).contains("ok")) << trial;
      auto second_prepare = core.send("restore_prepare", {{"source", second.string()}});
      auto commit = core.send("restore_commit");
      auto second_reply = core.wait_reply(second_prepare);
      nlohmann::json commit_reply;
      try {
        commit_reply = core.wait_reply(commit);
      } catch (const std::runtime_error&) {
        // A commit that restarts never answers.
      }
      EXPECT_EQ(core.finish(), 0) << trial;
      restarted = !core.events().empty();
      if (restarted) {
        EXPECT_EQ(core.events(), (std::vector<nlohmann::json>{{{"event", "restart"}}})) << trial;
        EXPECT_TRUE(commit_reply.is_null()) << trial;
        // The second prepare came while the commit ran, or after it.
        const std::string refusal = second_reply.value("err", "");
        EXPECT_TRUE(refusal == k_restore_busy_text || refusal == k_restore_committed_text) << trial << ": " << second_reply;
      } else {
        // The learner is told: the commit came while the second prepare ran, or after it cleared the staging.
        const std::string refusal = commit_reply.value("err", "");
        EXPECT_TRUE(refusal == k_restore_busy_text || refusal == k_nothing_staged_text) << trial << ": " << commit_reply;
        EXPECT_EQ(second_reply["err"], foreign ? std::string(k_foreign_backup_text)
                                               : k_crc_damage_text)
            << trial;
      }
    }
    {
      HeadlessClient next_start;
      EXPECT_TRUE(next_start.call("startup_notice")["ok"].is_null()) << trial;
      EXPECT_EQ(next_start.finish(), 0);
    }
    EXPECT_EQ(who_of(data / "vrno.db"), restarted ? "confirmed" : "old") << trial;
    EXPECT_FALSE(fs::exists(data / "restore-pending")) << trial;
    EXPECT_FALSE(fs::exists(data / "restore-staging")) << trial;
    ++outcomes[restarted ? "restarted" : "commit refused"];
  }
  std::cout << "race outcomes:";
  for (const auto& [outcome, count] : outcomes) std::cout << " " << outcome << " " << count;
  std::cout << "\n";
}

// A zip source of `head` followed by `zeros` zero bytes, made as it is read:
// an archive of gigabytes of zeros, deflated about 1000 to 1, costs no memory.
class ZerosAfter {
 public:
  ZerosAfter(std::string head, std::uint64_t zeros) : head_(std::move(head)), size_(head_.size() + zeros) {
    zip_error_init(&error_);
  }
  ~ZerosAfter() { zip_error_fini(&error_); }
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<ZerosAfter*>(self)->answer(data, length, command);
  }

 private:
  zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return read(static_cast<char*>(data), length);
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = size_;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
  zip_int64_t read(char* out, zip_uint64_t length) {
    const zip_uint64_t n = std::min<zip_uint64_t>(length, size_ - offset_);
    const zip_uint64_t from_head = offset_ < head_.size() ? std::min<zip_uint64_t>(n, head_.size() - offset_) : 0;
    std::memcpy(out, head_.data() + offset_, from_head);
    std::memset(out + from_head, 0, n - from_head);
    offset_ += n;
    return static_cast<zip_int64_t>(n);
  }

  std::string head_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
  zip_error_t error_;
};

// An archive whose "vrno.db" is `database` followed by `zeros` zero bytes, deflated.
void write_database_and_zeros_zip(const fs::path& zip_path, const std::string& database, std::uint64_t zeros) {
  int error = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  ZerosAfter data(database, zeros);
  zip_source_t* source = zip_source_function(archive, &ZerosAfter::callback, &data);
  ASSERT_NE(source, nullptr);
  zip_int64_t index = zip_file_add(archive, "vrno.db", source, ZIP_FL_ENC_UTF_8);
  ASSERT_GE(index, 0);
  ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1), 0);
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// The bytes of a database file whose header is changed at `offset` to `value` (big-endian, 4 bytes).
std::string with_header_word(std::string database, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) database[offset + i] = static_cast<char>(value >> (24 - 8 * i));
  return database;
}

std::uint64_t tree_bytes(const fs::path& folder) {
  std::uint64_t bytes = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_error;
    auto size = it->is_regular_file(size_error) ? fs::file_size(it->path(), size_error) : 0;
    if (!size_error) bytes += size;
  }
  return bytes;
}

std::size_t entry_count(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

// Polls the size of a folder's files on a thread of its own; peak() stops it.
class PeakWatch {
 public:
  explicit PeakWatch(fs::path folder)
      : thread_([this, folder = std::move(folder)] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), tree_bytes(folder));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~PeakWatch() { peak(); }
  std::uint64_t peak() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> peak_{0};
  std::thread thread_;
};

double seconds_since(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Entries of a tiny recording each, numbered from 0, after the database.
std::vector<RawZipEntry> database_and_recordings(const std::string& database, int recordings) {
  std::vector<RawZipEntry> entries = {{"vrno.db", database}};
  for (int i = 0; i < recordings; ++i) entries.push_back({"raw/" + numbered_audio_name(i, "wav"), "RIFF recording"});
  return entries;
}

// An archive of `count` empty entries whose names are no backup's, so that
// only its directory is read: in zip64 form, as a zip of so many needs.
void write_many_entries_zip(const fs::path& zip_path, std::uint32_t count) {
  using detail::put16;
  using detail::put32;
  auto put64 = [](std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
  };
  std::string local, directory;
  for (std::uint32_t i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "x/%08u", i);
    const auto offset = static_cast<std::uint32_t>(local.size());
    for (std::string* record : {&local, &directory}) {
      const bool central = record == &directory;
      put32(*record, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(*record, 20);
      for (int v : {20, 0, 0, 0, 0x21}) put16(*record, static_cast<std::uint16_t>(v));  // version, flags, method, time, date
      for (std::uint32_t v : {0u, 0u, 0u}) put32(*record, v);        // crc, sizes
      put16(*record, 10);                                             // name length
      put16(*record, 0);                                              // extra length
      if (central) {
        for (int v : {0, 0, 0}) put16(*record, static_cast<std::uint16_t>(v));  // comment, disk, internal attributes
        put32(*record, 0);                                    // external attributes
        put32(*record, offset);
      }
      *record += name;
    }
  }
  std::string end;
  const std::uint64_t directory_offset = local.size(), end64_offset = local.size() + directory.size();
  put32(end, 0x06064b50);
  put64(end, 44);
  put16(end, 45);
  put16(end, 45);
  put32(end, 0);
  put32(end, 0);
  put64(end, count);
  put64(end, count);
  put64(end, directory.size());
  put64(end, directory_offset);
  put32(end, 0x07064b50);
  put32(end, 0);
  put64(end, end64_offset);
  put32(end, 1);
  put32(end, 0x06054b50);
  for (int v : {0, 0, 0xffff, 0xffff}) put16(end, static_cast<std::uint16_t>(v));
  put32(end, 0xffffffff);
  put32(end, 0xffffffff);
  put16(end, 0);
  write_bytes(zip_path, local + directory + end);
}

// How far a prepare has come when the test ends it: the core reads the
// archive, some of its recordings or some MiB of its database are staged.
enum class UnderWay { No, Reading, Recordings, DatabaseCopy };

// True when the process `pid` holds `file` open.
bool holds_open(pid_t pid, const fs::path& file) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_error;
    if (fs::read_symlink(it->path(), link_error) == file) return true;
  }
  return false;
}

bool is_under_way(UnderWay step, const fs::path& staging, const HeadlessClient& core, const fs::path& source) {
  if (step == UnderWay::Reading) return holds_open(core.pid(), source);
  if (step == UnderWay::Recordings) return entry_count(staging / "raw") >= 20;
  return tree_bytes(staging) >= (8u << 20);
}

// Closes the core's input once the prepare of `source` is under way with
// `step`: the core ends within 2 s, nothing stays staged, and the next start
// prepares `good`.
void expect_the_end_stops_the_prepare(const std::string& what, UnderWay step, const fs::path& source,
                                      const fs::path& staging, const fs::path& good) {
  HeadlessClient core;
  core.set_wait_limit(std::chrono::seconds(120));
  const auto sent = std::chrono::steady_clock::now();
  core.send("restore_prepare", {{"source", source.string()}});
  while (!is_under_way(step, staging, core, source) && seconds_since(sent) < 60)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(is_under_way(step, staging, core, source)) << what << ": the prepare was to be under way";
  const auto closed = std::chrono::steady_clock::now();
  EXPECT_EQ(core.finish(), 0) << what;
  const double ended = seconds_since(closed);
  EXPECT_LT(ended, 2.0) << what;
  std::cout << what << ": staged for " << std::chrono::duration<double>(closed - sent).count() << " s, ended " << ended
            << " s after the input closed\n";
  EXPECT_FALSE(fs::exists(staging)) << what << ": what was staged is gone";
  HeadlessClient next_start;
  EXPECT_TRUE(next_start.call("restore_prepare", {{"source", good.string()}}).contains("ok")) << what;
  EXPECT_TRUE(next_start.call("restore_cancel")["ok"].is_null()) << what;
  EXPECT_EQ(next_start.finish(), 0) << what;
}

// The prepare of `source` is refused with `refusal`, the staging folder never
// holding more than a few MiB meanwhile and nothing afterwards.
void expect_refused_with_nothing_staged(const std::string& what, const fs::path& source, const fs::path& staging,
                                        std::string_view refusal) {
  constexpr std::uint64_t k_small_staging = 16ull << 20;
  HeadlessClient core;
  PeakWatch watch(staging);
  const auto sent = std::chrono::steady_clock::now();
  auto prepared = core.call("restore_prepare", {{"source", source.string()}});
  const double took = seconds_since(sent);
  EXPECT_LT(watch.peak(), k_small_staging) << what;
  EXPECT_EQ(prepared.value("err", ""), refusal) << what << ": " << prepared;
  EXPECT_FALSE(fs::exists(staging)) << what << ": a refused backup stages nothing";
  std::cout << what << ": refused in " << took << " s\n";
  EXPECT_EQ(core.finish(), 0) << what;
}

// The prepare and commit of `source` succeed, and after the restart the study
// database is the backup's, with its recordings in the audio archive.
void expect_restored(const std::string& what, const fs::path& source, const fs::path& data_dir,
                     std::size_t recordings) {
  HeadlessClient core;
  core.set_wait_limit(std::chrono::seconds(120));
  const auto sent = std::chrono::steady_clock::now();
  auto prepared = core.call("restore_prepare", {{"source", source.string()}});
  ASSERT_TRUE(prepared.contains("ok")) << what << ": " << prepared;
  std::cout << what << ": prepared in " << seconds_since(sent) << " s\n";
  EXPECT_THROW(core.send_raw_line(R"({"id":99,"cmd":"restore_commit","args":{}})"), std::runtime_error);
  EXPECT_EQ(core.finish(), 0) << what;
  HeadlessClient restarted;
  EXPECT_EQ(restarted.finish(), 0) << what;
  EXPECT_EQ(who_of(data_dir / "vrno.db"), "backup") << what;
  EXPECT_EQ(entry_count(data_dir / "raw"), recordings) << what;
}

// A restore stages only what the archive honestly holds, and stops when the
// program ends. A database entry that is not exactly as large as its header
// records (a database followed by gigabytes of zeros, a count SQLite would not
// trust, a copy cut short) is refused before anything is written. Whatever
// step of the prepare runs when the input closes (reading the directory of an
// archive of a million entries, unpacking tens of thousands of recordings,
// copying those beside a snapshot), the core ends within 2 s,
// leaves no staging and the next restore goes ahead. An honest older copy
// with many recordings still comes back after the restart.
TEST_F(RestoreTest, APrepareStagesOnlyWhatTheBackupHoldsAndStopsWhenTheProgramEnds) {
  constexpr std::uint64_t k_zeros = 1ull << 30;
  // Enough that their unpacking lasts well beyond the moment the test sees it begin.
  constexpr int k_many_recordings = 50'000;
  constexpr int k_kept_recordings = 500;
  fs::path older_file = home.root() / "older.db";
  write_older_study_database(older_file, "backup");
  const std::string older = bytes_of(older_file);
  ASSERT_EQ(older.size() % 4096, 0u);
  fs::path good = home.root() / "good.zip";
  write_raw_zip(good, {{"vrno.db", older}});
  auto archive = [this](const std::vector<RawZipEntry>& entries) {
    write_raw_zip(zip, entries);
    return zip;
  };
  struct Case {
    std::string what;
    std::function<fs::path()> write_source;
    std::string_view refusal;  // empty: staged
    UnderWay close_input = UnderWay::No;  // the input closes once the prepare is under way so
  } cases[] = {
      {"a database followed by 1 GiB of zeros",
       [&] {
         write_database_and_zeros_zip(zip, older, k_zeros);
         return zip;
       },
       k_database_size_text},
      {"a page count that is not valid, the file's length deciding",
       [&] { return archive({{"vrno.db", with_header_word(older, 92, 0xFFFFFFFF)}}); }, k_database_size_text},
      {"a page count of zero", [&] { return archive({{"vrno.db", with_header_word(older, 28, 0)}}); },
       k_database_size_text},
      {"a database cut short by a page", [&] { return archive({{"vrno.db", older.substr(0, older.size() - 4096)}}); },
       k_database_size_text},
      {"the input closing while an archive of a million entries is read",
       [&] {
         write_many_entries_zip(zip, 1'000'000);
         return zip;
       },
       "", UnderWay::Reading},
      {"the input closing while tens of thousands of recordings unpack",
       [&] { return archive(database_and_recordings(older, k_many_recordings)); }, "", UnderWay::Recordings},
      {"the input closing while the recordings beside a snapshot are copied",
       [&] {
         fs::path folder = home.root() / "backups";
         fs::create_directories(folder / "녹음");
         for (int i = 0; i < k_many_recordings; ++i)
           write_bytes(folder / "녹음" / numbered_audio_name(i, "wav"), "RIFF recording");
         fs::copy_file(older_file, folder / "auto-2025-03-07.db", fs::copy_options::overwrite_existing);
         return folder / "auto-2025-03-07.db";
       },
       "", UnderWay::Recordings},
      {"the input closing while a large raw database is copied",
       [&] {
         fs::path large = home.root() / "large" / "vrno.db";
         if (!fs::exists(large)) make_wal_database(large, 100'000, 1000);
         return large;
       },
       "", UnderWay::DatabaseCopy},
      {"a plain older copy with many recordings",
       [&] { return archive(database_and_recordings(older, k_kept_recordings)); }, ""},
  };
  write_study_database(home.data_dir() / "vrno.db", "mine");
  for (const auto& c : cases) {
    fs::remove_all(staging());
    const auto began = std::chrono::steady_clock::now();
    const fs::path source = c.write_source();
    std::cout << c.what << ": source written in " << seconds_since(began) << " s\n";
    if (c.close_input != UnderWay::No) {
      expect_the_end_stops_the_prepare(c.what, c.close_input, source, staging(), good);
    } else if (!c.refusal.empty()) {
      expect_refused_with_nothing_staged(c.what, source, staging(), c.refusal);
    } else {
      expect_restored(c.what, source, home.data_dir(), k_kept_recordings);
    }
  }
}

// Writes `count` empty files into `folder`.
void write_many_files(const fs::path& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    int fd = ::open((folder / ("extra-" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
  }
}

// However many files a staged copy holds (as many as a prepare of an archive
// of 200,000 recordings leaves), clearing it holds up nothing: a start that
// finds it left behind by a kill answers at once, so does a cancel, and a
// later restore prepares and commits as usual while the removal goes on in
// the background. The next start carries the removal on to its end.
TEST_F(RestoreTest, ClearingAStagedCopyOfManyFilesHoldsUpNothing) {
  constexpr int k_files = 200'000;
  constexpr std::chrono::seconds k_at_once{2};
  fs::path older_file = home.root() / "older.db";
  write_older_study_database(older_file, "backup");
  write_raw_zip(zip, {{"vrno.db", bytes_of(older_file)}});
  write_study_database(home.data_dir() / "vrno.db", "mine");
  write_many_files(staging() / "raw", k_files);

  // The files are still being removed when the answer comes: nothing waited for them.
  const fs::path discarded = home.data_dir() / "restore-discarded";
  const auto started = std::chrono::steady_clock::now();
  HeadlessClient core;
  EXPECT_TRUE(core.call("startup_notice")["ok"].is_null());
  EXPECT_TRUE(fs::exists(discarded)) << "the start waited for the staged copy left behind";
  EXPECT_LT(seconds_since(started), k_at_once.count());
  EXPECT_FALSE(fs::exists(staging()));

  ASSERT_TRUE(core.call("restore_prepare", {{"source", zip.string()}}).contains("ok"));
  write_many_files(staging() / "raw", k_files);
  const auto cancelled = std::chrono::steady_clock::now();
  EXPECT_TRUE(core.call("restore_cancel")["ok"].is_null());
  EXPECT_TRUE(fs::exists(discarded)) << "the cancel waited for the staged copy to go";
  EXPECT_LT(seconds_since(cancelled), k_at_once.count());
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_EQ(core.call("restore_commit")["err"], k_nothing_staged_text);

  ASSERT_TRUE(core.call("restore_prepare", {{"source", zip.string()}}).contains("ok"));
  EXPECT_THROW(core.send_raw_line(R"({"id":99,"cmd":"restore_commit","args":{}})"), std::runtime_error);
  EXPECT_EQ(core.finish(), 0);

  HeadlessClient next_start;
  EXPECT_TRUE(next_start.call("startup_notice")["ok"].is_null());
  EXPECT_EQ(who_of(home.data_dir() / "vrno.db"), "backup");
  const auto waited = std::chrono::steady_clock::now();
  while (fs::exists(discarded) && seconds_since(waited) < 300)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(discarded)) << "the next start carries the removal on to its end";
  EXPECT_EQ(next_start.finish(), 0);
}

}  // namespace
}  // namespace quarrow::testing
