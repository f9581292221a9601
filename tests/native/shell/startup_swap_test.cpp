// The staged-restore swap at start: the cases of a committed restore, and
// failures injected at each step, after which nothing is lost.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/restore_swap.h"
#include "startup_fixture.h"

namespace quarrow::testing {
namespace {

std::string swap(const DataFolder& folder) {
  std::ostringstream errors;
  finish_staged_restore(folder.dir(), "vrno.db", errors);
  return errors.str();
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

  EXPECT_EQ(swap(folder), "");
  EXPECT_EQ(bytes_of(folder.database()), folder.new_bytes());
  EXPECT_EQ(database_name(folder.database()), "new");
  for (const char* side : {"vrno.db-wal", "vrno.db-shm", "vrno.db-journal"})
    EXPECT_FALSE(fs::exists(folder.dir() / side)) << side;
  EXPECT_EQ(bytes_of(folder.raw() / "aud-a.mp3"), "AAA");
  EXPECT_EQ(bytes_of(folder.raw() / "aud-b.mp3"), "BBB");
  EXPECT_EQ(bytes_of(folder.raw() / "aud-c.mp3"), "CCC");
  EXPECT_FALSE(fs::exists(folder.staging()));
  EXPECT_FALSE(fs::exists(folder.marker()));
}

TEST_F(SwapTest, UnusableStagingIsDiscardedAndTheDatabaseKept) {
  struct Case {
    const char* name;
    std::optional<std::string> staged;  // none: no staging folder at all
  } cases[] = {
      {"short file", std::string("SQLite for")},
      {"wrong header", std::string("SQLite format 4") + '\0' + std::string(100, 'x')},
      {"no staging", std::nullopt},
  };
  for (const auto& c : cases) {
    write_bytes(folder.marker(), "1");
    if (c.staged) {
      write_bytes(folder.staged_database(), *c.staged);
      write_bytes(folder.staged_raw() / "aud-x.mp3", "X");
    }
    EXPECT_EQ(swap(folder), "") << c.name;
    EXPECT_EQ(bytes_of(folder.database()), folder.old_bytes()) << c.name;
    EXPECT_FALSE(fs::exists(folder.staging())) << c.name;
    EXPECT_FALSE(fs::exists(folder.marker())) << c.name;
    EXPECT_FALSE(fs::exists(folder.raw() / "aud-x.mp3")) << c.name;
  }
}

TEST_F(SwapTest, WithoutMarkerNothingHappens) {
  write_named_database(folder.staged_database(), "new");
  EXPECT_EQ(swap(folder), "");
  EXPECT_EQ(bytes_of(folder.database()), folder.old_bytes());
  EXPECT_TRUE(fs::exists(folder.staged_database()));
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

// After a failure the swap stops with one line, and the database, the staging
// folder and the marker stay, so the next start tries again.
TEST_F(SwapTest, InjectedFailuresKeepEverything) {
  struct Case {
    const char* name;
    std::function<void(const DataFolder&)> inject;
    std::function<void(const DataFolder&)> undo;
  } cases[] = {
      {"a folder where the log should be removed",
       [](const DataFolder& f) { write_bytes(f.dir() / "vrno.db-wal" / "inside", "x"); },
       [](const DataFolder& f) { fs::remove_all(f.dir() / "vrno.db-wal"); }},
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
  folder.commit_restore();
  folder.stage_recording("aud-a.mp3", "AAA");
  for (const auto& c : cases) {
    c.inject(folder);
    std::string errors = swap(folder);
    EXPECT_TRUE(errors.starts_with("restore failed: ")) << c.name << ": " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.name << ": " << errors;
    EXPECT_TRUE(errors.ends_with("\n"));
    EXPECT_EQ(bytes_of(folder.marker()), "1") << c.name;
    EXPECT_EQ(bytes_of(folder.staged_database()), folder.new_bytes()) << c.name;
    // The recording is either still staged or already in the archive, never gone.
    bool staged = bytes_of(folder.staged_raw() / "aud-a.mp3") == "AAA";
    bool archived = fs::is_regular_file(folder.raw() / "aud-a.mp3") && bytes_of(folder.raw() / "aud-a.mp3") == "AAA";
    EXPECT_TRUE(staged || archived) << c.name;
    c.undo(folder);
    EXPECT_EQ(bytes_of(folder.database()), folder.old_bytes()) << c.name;
  }
  // With the obstacles gone, the next start completes the swap.
  EXPECT_EQ(swap(folder), "");
  EXPECT_EQ(database_name(folder.database()), "new");
  EXPECT_EQ(bytes_of(folder.raw() / "aud-a.mp3"), "AAA");
  EXPECT_FALSE(fs::exists(folder.marker()));
}

}  // namespace
}  // namespace quarrow::testing
