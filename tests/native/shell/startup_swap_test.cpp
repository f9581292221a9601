// The staged-restore swap at start: the cases of a committed restore, the
// staged copies it must not apply, and failures injected at each step, after
// which nothing is lost.
#include <gtest/gtest.h>

#include <sstream>

#include "db/migrate.h"
#include "media/audio_name.h"
#include "db/migrations.h"
#include "shell/restore_swap.h"
#include "startup_fixture.h"

namespace quarrow::testing {
namespace {

struct Swap {
  SwapOutcome outcome;
  std::string errors;
};

Swap run_swap(const DataFolder& folder) {
  std::ostringstream errors;
  SwapOutcome outcome = finish_staged_restore(folder.dir(), "vrno.db", errors).outcome;
  return {outcome, errors.str()};
}

std::string swap(const DataFolder& folder) { return run_swap(folder).errors; }

// The restore is complete: the staged copy is the database, nothing of it is left.
void expect_swapped_in(const DataFolder& folder, const Swap& swapped) {
  EXPECT_EQ(swapped.outcome, SwapOutcome::Swapped);
  EXPECT_EQ(swapped.errors, "");
  EXPECT_EQ(database_name(folder.database()), "new");
  EXPECT_FALSE(fs::exists(folder.staging()));
  EXPECT_FALSE(fs::exists(folder.marker()));
}

// The named database with the schema and bookkeeping of this program.
void write_study_database(const fs::path& path, const std::string& name) {
  write_named_database(path, name);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  auto migrated = apply_migrations(db, database_migrations());
  EXPECT_TRUE(migrated) << migrated.error();
  sqlite3_close(db);
}

class SwapTest : public ::testing::Test {
 protected:
  TempHome home;
  DataFolder folder{home.data_dir()};
};

TEST_F(SwapTest, ValidStagedCopyReplacesTheDatabaseAndJoinsRecordings) {
  folder.commit_restore();
  folder.stage_recording("aud-a.mp3", "AAA");
  folder.stage_recording("aud-b.mp3", "BBB");
  write_bytes(folder.raw() / "aud-c.mp3", "CCC");
  write_bytes(folder.dir() / "vrno.db-wal", "stale log");
  write_bytes(folder.dir() / "vrno.db-shm", "stale shm");
  write_bytes(folder.dir() / "vrno.db-journal", "stale journal");

  expect_swapped_in(folder, run_swap(folder));
  EXPECT_EQ(bytes_of(folder.database()), folder.new_bytes());
  for (const char* side : {"vrno.db-wal", "vrno.db-shm", "vrno.db-journal"})
    EXPECT_FALSE(fs::exists(folder.dir() / side)) << side;
  EXPECT_EQ(bytes_of(folder.raw() / "aud-a.mp3"), "AAA");
  EXPECT_EQ(bytes_of(folder.raw() / "aud-b.mp3"), "BBB");
  EXPECT_EQ(bytes_of(folder.raw() / "aud-c.mp3"), "CCC");
}

// A staging folder that is not the copy the marker names is dropped with the
// marker, the database stays, and the start says so.
TEST_F(SwapTest, AStagingTheMarkerDoesNotNameIsDropped) {
  const std::string token = DataFolder::k_token;
  const std::string other_token = "fedcba9876543210fedcba9876543210";
  struct Case {
    const char* name;
    std::optional<std::string> staged;  // none: no staged database
    std::optional<std::string> mark;    // none: no prepared mark
    std::string marker;
    bool study_database = false;
  } cases[] = {
      {"short file", std::string("SQLite for"), token, token},
      {"wrong header", std::string("SQLite format 4") + '\0' + std::string(100, 'x'), token, token},
      {"no staged database, no mark", std::nullopt, std::nullopt, token},
      {"the copy of a later prepare", std::string(), other_token, token},
      {"no mark", std::string(), std::nullopt, token},
      {"a marker that names no prepare", std::string(), "1234", "1234"},
      {"an earlier build's marker without a prepare's mark", std::string(), std::nullopt, "1", true},
      {"an earlier build's marker, another program's copy", std::string(), token, "1"},
      {"an earlier build's marker, the copy's mark empty", std::string(), "", "1", true},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder.staging());
    write_bytes(folder.marker(), c.marker);
    if (c.study_database) {
      write_study_database(folder.staged_database(), "new");
    } else if (c.staged && c.staged->empty()) {
      write_named_database(folder.staged_database(), "new");
    } else if (c.staged) {
      write_bytes(folder.staged_database(), *c.staged);
    }
    if (c.mark) write_bytes(folder.prepared_mark(), *c.mark);
    write_bytes(folder.staged_raw() / "aud-x.mp3", "X");

    auto swapped = run_swap(folder);
    EXPECT_EQ(swapped.outcome, SwapOutcome::Dropped) << c.name;
    EXPECT_EQ(swapped.errors, "restore dropped: the staged copy is not the one confirmed\n") << c.name;
    EXPECT_EQ(bytes_of(folder.database()), folder.old_bytes()) << c.name;
    EXPECT_FALSE(fs::exists(folder.staging())) << c.name;
    EXPECT_FALSE(fs::exists(folder.marker())) << c.name;
    EXPECT_FALSE(fs::exists(folder.raw() / "aud-x.mp3")) << c.name;
  }
}

// The learner of an earlier build confirmed a restore that the restart did
// not complete: its copy is applied when a prepare marked it and it passes
// the checks of a prepare.
TEST_F(SwapTest, AnEarlierBuildsMarkerAppliesACheckedCopy) {
  write_study_database(folder.staged_database(), "new");
  write_bytes(folder.prepared_mark(), "89abcdef0123456789abcdef01234567");  // as an earlier build marked it
  write_bytes(folder.marker(), "1");
  expect_swapped_in(folder, run_swap(folder));
}

// A swap cut short after its rename left the marker and the marked staging
// without its database: the restore is complete and only the clean-up is left.
TEST_F(SwapTest, ACopyAlreadyMovedInIsOnlyCleanedUp) {
  folder.commit_restore();
  fs::rename(folder.staged_database(), folder.database());
  expect_swapped_in(folder, run_swap(folder));
}

// A staging folder without a marker was prepared by an earlier run, whose
// token no commit of this run can name: it goes, the database stays.
TEST_F(SwapTest, WithoutMarkerTheDatabaseStaysAndAnOldStagingGoes) {
  write_named_database(folder.staged_database(), "new");
  write_bytes(folder.prepared_mark(), DataFolder::k_token);
  auto swapped = run_swap(folder);
  EXPECT_EQ(swapped.outcome, SwapOutcome::NothingCommitted);
  EXPECT_EQ(swapped.errors, "");
  EXPECT_EQ(bytes_of(folder.database()), folder.old_bytes());
  EXPECT_FALSE(fs::exists(folder.staging()));
}

TEST_F(SwapTest, NameCollisionKeepsTheArchivedFile) {
  folder.commit_restore();
  folder.stage_recording("aud-same.mp3", "staged copy");
  folder.stage_recording("aud-other.mp3", "other");
  write_bytes(folder.raw() / "aud-same.mp3", "archived");
  EXPECT_EQ(swap(folder), "");
  EXPECT_EQ(bytes_of(folder.raw() / "aud-same.mp3"), "archived");
  EXPECT_EQ(bytes_of(folder.raw() / "aud-other.mp3"), "other");
  EXPECT_FALSE(fs::exists(folder.staging()));
}

TEST_F(SwapTest, StaleWriteAheadLogIsNotReplayedIntoTheRestoredFile) {
  // The old database was in WAL mode with committed pages still in its log
  // when the program ended; the log must not reach the restored file.
  sqlite3* db = nullptr;
  sqlite3_open(folder.database().c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                   "UPDATE who SET name = 'old, changed'; CREATE TABLE extra (x); INSERT INTO extra VALUES (1);",
               nullptr, nullptr, nullptr);
  auto wal = bytes_of(folder.dir() / "vrno.db-wal");
  auto shm = bytes_of(folder.dir() / "vrno.db-shm");
  auto main = bytes_of(folder.database());
  sqlite3_close(db);  // checkpoints; put back the files as a crash leaves them
  write_bytes(folder.database(), main);
  write_bytes(folder.dir() / "vrno.db-wal", wal);
  write_bytes(folder.dir() / "vrno.db-shm", shm);
  ASSERT_EQ(database_name(folder.database()), "old, changed");

  folder.commit_restore();
  EXPECT_EQ(swap(folder), "");
  EXPECT_EQ(database_name(folder.database()), "new");
  sqlite3_open(folder.database().c_str(), &db);
  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
}

// A swap that fails is given up at once, aloud: the old database is as it
// was (its log and shared-memory files back beside it), the recordings the
// swap added are taken out of "raw" again, and the marker and the staged copy
// go, so that no later start applies the copy over work done since.
TEST_F(SwapTest, AFailedSwapIsGivenUpAndNeverAppliedLater) {
  struct Case {
    const char* name;
    std::function<void(const DataFolder&)> inject;
    std::function<void(const DataFolder&)> undo;
  } cases[] = {
      {"raw as a regular file", [](const DataFolder& f) { write_bytes(f.raw(), "not a folder"); },
       [](const DataFolder& f) { fs::remove(f.raw()); }},
      {"a folder where the database should go",
       [](const DataFolder& f) {
         fs::rename(f.database(), f.dir() / "moved.db");
         write_bytes(f.database() / "inside", "x");
       },
       [](const DataFolder& f) {
         fs::remove_all(f.database());
         fs::rename(f.dir() / "moved.db", f.database());
       }},
  };
  for (const auto& c : cases) {
    folder.commit_restore();
    folder.stage_recording("aud-a.mp3", "AAA");
    write_bytes(folder.dir() / "vrno.db-wal", "the old database's log");
    write_bytes(folder.dir() / "vrno.db-shm", "the old database's shm");
    c.inject(folder);

    std::ostringstream errors;
    SwapReport report = finish_staged_restore(folder.dir(), "vrno.db", errors);
    EXPECT_EQ(report.outcome, SwapOutcome::GivenUp) << c.name;
    EXPECT_TRUE(errors.str().starts_with("restore failed: ")) << c.name << ": " << errors.str();
    ASSERT_TRUE(report.notice) << c.name;
    EXPECT_TRUE(report.notice->starts_with(k_restore_given_up_prefix)) << *report.notice;
    EXPECT_TRUE(report.notice->ends_with(k_restore_given_up_suffix)) << *report.notice;
    EXPECT_GT(report.notice->size(), std::string(k_restore_given_up_prefix).size() +
                                         std::string(k_restore_given_up_suffix).size())
        << "the cause is told";
    EXPECT_FALSE(fs::exists(folder.marker())) << c.name;
    EXPECT_FALSE(fs::exists(folder.staging())) << c.name;
    EXPECT_EQ(bytes_of(folder.dir() / "vrno.db-wal"), "the old database's log") << c.name;
    EXPECT_EQ(bytes_of(folder.dir() / "vrno.db-shm"), "the old database's shm") << c.name;
    EXPECT_FALSE(fs::exists(folder.raw() / "aud-a.mp3")) << c.name << ": the recording it added is taken back";
    c.undo(folder);
    EXPECT_EQ(bytes_of(folder.database()), folder.old_bytes()) << c.name;

    // The next start has nothing to apply and nothing to tell.
    auto next = run_swap(folder);
    EXPECT_EQ(next.outcome, SwapOutcome::NothingCommitted) << c.name;
    EXPECT_EQ(bytes_of(folder.database()), folder.old_bytes()) << c.name;
    fs::remove(folder.dir() / "vrno.db-wal");
    fs::remove(folder.dir() / "vrno.db-shm");
  }
}

// A recording whose live file no longer holds the bytes its name stands for
// (cut short, zeroed) comes back whole from the backup; a whole live file is
// never replaced by a damaged staged one.
TEST_F(SwapTest, DamagedLiveRecordingsComeBackWhole) {
  auto recording = [](char fill, std::size_t size) { return "RIFF" + std::string(size, fill); };
  const std::string cut = recording('c', 5000), zeroed = recording('z', 3000), kept = recording('k', 2000);
  auto name_of = [](const std::string& bytes) {
    return archived_audio_name(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "wav");
  };
  folder.commit_restore();
  write_bytes(folder.raw() / name_of(cut), cut.substr(0, 1000));
  write_bytes(folder.raw() / name_of(zeroed), std::string(zeroed.size(), '\0'));
  write_bytes(folder.raw() / name_of(kept), kept);
  folder.stage_recording(name_of(cut), cut);
  folder.stage_recording(name_of(zeroed), zeroed);
  folder.stage_recording(name_of(kept), kept.substr(0, 10));

  expect_swapped_in(folder, run_swap(folder));
  EXPECT_EQ(bytes_of(folder.raw() / name_of(cut)), cut);
  EXPECT_EQ(bytes_of(folder.raw() / name_of(zeroed)), zeroed);
  EXPECT_EQ(bytes_of(folder.raw() / name_of(kept)), kept);
}

}  // namespace
}  // namespace quarrow::testing
