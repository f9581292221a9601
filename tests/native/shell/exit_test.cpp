// The end of the host's input ends the process within its time limit,
// whatever statement runs, with its databases closed whole, while a write
// sent just before the end is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/headless_client.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* k_url = "sqlite:vrno.db";
constexpr const char* k_endless_select =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) AS n FROM c";

json statement(const std::string& query) { return {{"db", k_url}, {"query", query}, {"values", json::array()}}; }

TEST(Exit, EndsWithinTheLimitWhileAnEndlessSelectRuns) {
  struct Case {
    const char* what;
    std::vector<std::string> queued;  // sent behind the endless select
  } cases[] = {
      {"alone", {}},
      {"with a statement queued behind it", {"INSERT INTO app_setting (key, value) VALUES ('late', 'x')"}},
      {"with another endless select queued behind it", {k_endless_select}},
  };
  for (const auto& c : cases) {
    TempHome home;
    HeadlessClient core;
    core.set_wait_limit(std::chrono::seconds(20));
    ASSERT_FALSE(core.call("sql|load", {{"db", k_url}}).contains("err"));
    core.send("sql|select", statement(k_endless_select));
    for (const auto& query : c.queued) core.send("sql|execute", statement(query));
    std::this_thread::sleep_for(milliseconds(300));  // the select is well under way
    const auto asked = steady_clock::now();
    EXPECT_EQ(core.finish(), 0) << c.what;
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - asked);
    EXPECT_LT(took, milliseconds(2000)) << c.what;
    // The database still closed whole: its log was checkpointed away.
    EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "vrno.db-wal")) << c.what;
  }
}

TEST(Exit, KeepsAWriteSentJustBeforeTheEnd) {
  TempHome home;
  {
    HeadlessClient core;
    ASSERT_FALSE(core.call("sql|load", {{"db", k_url}}).contains("err"));
    core.send("sql|execute", statement("INSERT INTO app_setting (key, value) VALUES ('kept', 'yes')"));
    EXPECT_EQ(core.finish(), 0);
  }
  HeadlessClient next;
  ASSERT_FALSE(next.call("sql|load", {{"db", k_url}}).contains("err"));
  EXPECT_EQ(next.call("sql|select", statement("SELECT value FROM app_setting WHERE key = 'kept'"))["ok"],
            json::parse(R"([{"value":"yes"}])"));
  EXPECT_EQ(next.finish(), 0);
}

}  // namespace
}  // namespace quarrow::testing
