// The start-up routine in quarrow-headless: the swap runs before the checksum
// repair, both before the page's first query; and the backdrop decision.
#include <gtest/gtest.h>

#include "db/checksums.h"
#include "db/migrate.h"
#include "db/migrations.h"
#include "shell/restore_swap.h"
#include "shell/startup.h"
#include "startup_fixture.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

using nlohmann::json;

// A study database migrated from LF texts, as an older build wrote it.
void write_lf_study_database(const fs::path& path, const std::string& who) {
  // SQLite creates a missing database file but not its folder, and "restore-staging" does not
  // exist until this call.
  fs::create_directories(path.parent_path());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  auto list = database_migrations();
  // The bookkeeping that apply_migrations writes then comes from the LF texts, which gives the
  // checksum repair something to reconcile at the next start.
  for (auto& m : list) m.sql = to_lf(m.sql);
  ASSERT_TRUE(apply_migrations(db, list));
  // The name is pasted into the SQL text, so it must hold no single quote. This row is the only
  // difference between the databases a test writes.
  std::string sql = "INSERT INTO app_setting (key, value) VALUES ('who', '" + who + "')";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Gives the whole reply rather than its rows, so the caller picks "ok"; a row arrives as an object
// keyed by column name.
json select(HeadlessClient& core, const std::string& query) {
  return core.call("sql|select", {{"db", "sqlite:vrno.db"}, {"query", query}, {"values", json::array()}});
}

TEST(Startup, RestoredLfDatabaseIsSwappedRepairedAndLoads) {
  TempHome home;
  auto data = home.data_dir();
  // Both files are built the same way except for 'who', so the value read after the load tells
  // which one became the database.
  write_lf_study_database(data / "vrno.db", "old");
  write_lf_study_database(data / "restore-staging" / "vrno.db", "restored");
  write_bytes(data / "restore-staging" / "raw" / "aud-1.mp3", "voice");
  // The mark inside the staging and the marker beside the database must hold the same token; with
  // two different ones the copy would be dropped.
  write_bytes(data / "restore-staging" / "prepared", DataFolder::k_token);
  write_bytes(data / "restore-pending", DataFolder::k_token);

  // The swap and the repair run as the program starts, so the files have to be in place before the
  // client is created.
  HeadlessClient core;
  EXPECT_TRUE(core.call("startup_notice")["ok"].is_null());
  auto loaded = core.call("sql|load", {{"db", "sqlite:vrno.db"}});
  // This load also shows the order of the two steps: a repair run before the swap would have
  // treated the old file, and the restored one would arrive here with its LF checksums.
  ASSERT_EQ(loaded["ok"], "sqlite:vrno.db") << loaded.dump();
  EXPECT_EQ(select(core, "SELECT value FROM app_setting WHERE key = 'who'")["ok"], json::parse(R"([{"value":"restored"}])"));
  EXPECT_EQ(select(core, "PRAGMA journal_mode")["ok"][0]["journal_mode"], "wal");
  EXPECT_EQ(bytes_of(data / "raw" / "aud-1.mp3"), "voice");
  EXPECT_FALSE(fs::exists(data / "restore-staging"));
  EXPECT_FALSE(fs::exists(data / "restore-pending"));
  EXPECT_EQ(core.finish(), 0);
}

// A committed restore whose staging is not the copy the marker names is
// dropped; the page learns it from the start-up notice.
TEST(Startup, ADroppedRestoreKeepsTheDatabaseAndTellsThePage) {
  TempHome home;
  auto data = home.data_dir();
  write_lf_study_database(data / "vrno.db", "old");
  write_lf_study_database(data / "restore-staging" / "vrno.db", "unconfirmed");
  // The staged database is sound in itself; it is refused because this mark differs from the token
  // in the marker.
  write_bytes(data / "restore-staging" / "prepared", "fedcba9876543210fedcba9876543210");
  write_bytes(data / "restore-pending", DataFolder::k_token);

  HeadlessClient core;
  const json notice = k_restore_dropped_text;
  EXPECT_EQ(core.call("startup_notice")["ok"], notice);
  EXPECT_EQ(core.call("startup_notice")["ok"], notice) << "kept for the whole run";
  ASSERT_EQ(core.call("sql|load", {{"db", "sqlite:vrno.db"}})["ok"], "sqlite:vrno.db");
  EXPECT_EQ(select(core, "SELECT value FROM app_setting WHERE key = 'who'")["ok"], json::parse(R"([{"value":"old"}])"));
  EXPECT_FALSE(fs::exists(data / "restore-staging"));
  EXPECT_FALSE(fs::exists(data / "restore-pending"));
  EXPECT_EQ(core.finish(), 0);

  // A second run over the same data folder: the first one removed the marker, so nothing is left
  // to report.
  HeadlessClient next_start;
  EXPECT_TRUE(next_start.call("startup_notice")["ok"].is_null()) << "said once, at the start that dropped it";
  EXPECT_EQ(next_start.finish(), 0);
}

TEST(Startup, FirstStartCreatesNoDatabaseUntilTheFirstLoad) {
  TempHome home;
  HeadlessClient core;
  // A command that needs no database. Its answer shows that the start-up is over, so the missing
  // file below is not merely late.
  EXPECT_TRUE(core.call("migration_checksums").contains("ok"));
  EXPECT_FALSE(fs::exists(home.data_dir() / "vrno.db"));
  EXPECT_EQ(core.call("sql|load", {{"db", "sqlite:vrno.db"}})["ok"], "sqlite:vrno.db");
  EXPECT_TRUE(fs::is_regular_file(home.data_dir() / "vrno.db"));
  EXPECT_EQ(core.finish(), 0);
  // The exit sequence closed the database: its log was checkpointed away.
  EXPECT_FALSE(fs::exists(home.data_dir() / "vrno.db-wal"));
}

TEST(Startup, BackdropDependsOnTheBuild) {
  struct Case {
    std::uint32_t build;
    std::optional<BackdropAttribute> expected;
  } cases[] = {
      {26100, BackdropAttribute{38, 2}}, {22523, BackdropAttribute{38, 2}}, {22522, BackdropAttribute{1029, 1}},
      {22000, BackdropAttribute{1029, 1}}, {21999, std::nullopt},          {19045, std::nullopt},
  };
  // The builds sit on both sides of each boundary: 22523 takes {38, 2} and 22522 takes {1029, 1},
  // which holds down to 22000, while 21999 gets no attribute.
  for (const auto& c : cases) EXPECT_EQ(backdrop_for_build(c.build), c.expected) << c.build;
}

}  // namespace
}  // namespace quarrow::testing
