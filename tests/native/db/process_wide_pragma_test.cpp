// Page SQL runs on connections of a process it shares with every other
// connection: a pragma whose effect reaches the whole process (a heap limit, a
// temporary folder) is refused in every form, and the database, a reload and a
// restore check go on working after each attempt. The connection's own
// pragmas stay the page's to use.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/headless_client.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* k_url = "sqlite:vrno.db";

// An error reply is recorded as a failure and the test goes on with a null. A caller that turns
// the result into a string then gets an exception from the JSON library.
json ok_of(const json& reply) {
  EXPECT_FALSE(reply.contains("err")) << reply;
  return reply.value("ok", json());
}

json execute(HeadlessClient& core, const std::string& query) {
  return core.call("sql|execute", {{"db", k_url}, {"query", query}, {"values", json::array()}});
}

json select(HeadlessClient& core, const std::string& query) {
  return core.call("sql|select", {{"db", k_url}, {"query", query}, {"values", json::array()}});
}

json batch(HeadlessClient& core, const std::string& query) {
  // The valid insert comes first, so a batch that was refused but not rolled back would leave an
  // 'in batch' row for the final count to find.
  json statements = json::array({{{"query", "INSERT INTO app_setting (key, value) VALUES ('in batch', 'x')"}},
                                 {{"query", query}}});
  return core.call("sql|execute_batch", {{"db", k_url}, {"statements", statements}});
}

// A backup archive of the study database as it stands, written by the core.
fs::path write_backup(HeadlessClient& core, const fs::path& folder) {
  // The order matters: the core gives a temporary path, VACUUM INTO writes the database there, the
  // commit answers with the path of the snapshot, and that path goes into the archive.
  std::string temporary =
      ok_of(core.call("backup_snapshot_path", {{"name", "manual-2025-03-07_101010.db"}, {"dir", folder.string()}}));
  ok_of(core.call("sql|execute", {{"db", k_url}, {"query", "VACUUM INTO $1"}, {"values", json::array({temporary})}}));
  std::string snapshot = ok_of(core.call("backup_snapshot_commit", {{"path", temporary}}));
  fs::path archive = folder / "backup.zip";
  ok_of(core.call("backup_write_zip", {{"snapshot", snapshot}, {"dest", archive.string()}, {"dir", folder.string()}}));
  return archive;
}

// The restore's check as the page runs it: stage, open the staged copy, read
// its bookkeeping, close it, cancel.
void expect_restore_check_works(HeadlessClient& core, const fs::path& archive, const std::string& after) {
  std::string staged = ok_of(core.call("restore_prepare", {{"source", archive.string()}}));
  ASSERT_FALSE(staged.empty()) << after;
  // The staged copy is opened by its path under the same "sqlite:" scheme, so it passes through
  // the same commands as the study database.
  const std::string staged_url = "sqlite:" + staged;
  ok_of(core.call("sql|load", {{"db", staged_url}}));
  json rows = ok_of(core.call(
      "sql|select", {{"db", staged_url}, {"query", "SELECT COUNT(*) AS n FROM applied_migration"}, {"values", json::array()}}));
  EXPECT_GE(rows[0]["n"].get<int>(), 1) << after;
  // Closed before the cancel, so that no connection still holds the staged copy.
  ok_of(core.call("sql|close", {{"db", staged_url}}));
  ok_of(core.call("restore_cancel"));
}

TEST(ProcessWidePragma, IsRefusedInEveryFormAndLeavesTheProcessWorking) {
  TempHome home;
  HeadlessClient core;
  ok_of(core.call("sql|load", {{"db", k_url}}));
  const fs::path archive = write_backup(core, home.root());

  // The forms vary letter case, a main or temp prefix, a quoted prefix, and "=" against
  // parentheses, so a comparison with one fixed spelling would let some of them through.
  const std::string pragmas[] = {
      "PRAGMA hard_heap_limit = 1",
      "pragma MAIN.Hard_Heap_Limit = 1",
      "PRAGMA soft_heap_limit = 1",
      "PRAGMA temp.SOFT_HEAP_LIMIT(1)",
      "PRAGMA temp_store_directory = '/nonexistent-folder'",
      "PRAGMA main.Temp_Store_Directory = '/nonexistent-folder'",
      "PRAGMA data_store_directory = '/nonexistent-folder'",
      "PRAGMA \"main\".DATA_STORE_DIRECTORY = '/nonexistent-folder'",
  };
  int written = 0;
  for (const auto& pragma : pragmas) {
    struct Route {
      const char* name;
      json reply;
    } routes[] = {
        {"execute", execute(core, pragma)},
        {"execute after another statement", execute(core, "SELECT 1; " + pragma)},
        {"select", select(core, pragma)},
        {"batch", batch(core, pragma)},
    };
    for (const auto& route : routes)
      EXPECT_NE(route.reply.value("err", "").find("not authorized"), std::string::npos)
          << pragma << " through " << route.name << ": " << route.reply;

    const std::string after = "after " + pragma;
    // The value of 100000 bytes needs memory, so a heap limit of 1 byte that had taken hold would
    // make this insert fail.
    ok_of(execute(core, "INSERT INTO app_setting (key, value) VALUES ('k" + std::to_string(++written) + "', zeroblob(100000))"));
    // Opening the database anew shows that the process can still make connections, not just go on
    // with one it already had.
    ok_of(core.call("sql|close", {{"db", k_url}}));
    ok_of(core.call("sql|load", {{"db", k_url}}));
    json rows = ok_of(select(core, "SELECT COUNT(*) AS n FROM app_setting WHERE key GLOB 'k*'"));
    EXPECT_EQ(rows, json::parse("[{\"n\":" + std::to_string(written) + "}]")) << after;
    expect_restore_check_works(core, archive, after);
  }
  EXPECT_EQ(ok_of(select(core, "SELECT COUNT(*) AS n FROM app_setting WHERE key = 'in batch'")), json::parse(R"([{"n":0}])"))
      << "every batch was rolled back";
  EXPECT_EQ(core.finish(), 0);
}

TEST(ProcessWidePragma, ConnectionPragmasStayTheirs) {
  TempHome home;
  HeadlessClient core;
  ok_of(core.call("sql|load", {{"db", k_url}}));
  EXPECT_EQ(ok_of(select(core, "PRAGMA foreign_keys")), json::parse(R"([{"foreign_keys":1}])"));
  ok_of(execute(core, "PRAGMA user_version = 7"));
  EXPECT_EQ(ok_of(select(core, "PRAGMA main.user_version")), json::parse(R"([{"user_version":7}])"));
  EXPECT_EQ(ok_of(select(core, "PRAGMA quick_check")), json::parse(R"([{"quick_check":"ok"}])"));
  EXPECT_EQ(ok_of(select(core, "PRAGMA integrity_check")), json::parse(R"([{"integrity_check":"ok"}])"));
  EXPECT_EQ(ok_of(select(core, "PRAGMA journal_mode")), json::parse(R"([{"journal_mode":"wal"}])"));
  EXPECT_FALSE(ok_of(select(core, "PRAGMA table_info(app_setting)")).empty());
  EXPECT_EQ(ok_of(select(core, "SELECT COUNT(*) > 0 AS pages FROM pragma_page_count")), json::parse(R"([{"pages":1}])"));
  EXPECT_EQ(core.finish(), 0);
}

}  // namespace
}  // namespace quarrow::testing
