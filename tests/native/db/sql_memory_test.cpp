// A select whose result does not fit in the memory the process may use: a real
// quarrow-headless under an address-space limit answers that call with an
// error, and the SQL facility's worker goes on with the next statement.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "support/headless_client.h"
#include "support/process_status.h"
#include "support/temp_home.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARROW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARROW_SANITIZED 1
#endif
#endif

namespace quarrow {
namespace {

using nlohmann::json;
using testing::HeadlessClient;

json select(HeadlessClient& core, const std::string& query) {
  return core.call("sql|select", {{"db", "sqlite:vrno.db"}, {"query", query}, {"values", json::array()}});
}

TEST(SqlWorker, AResultTooLargeForMemoryAnswersWithAnErrorAndTheWorkerGoesOn) {
#ifdef QUARROW_SANITIZED
  GTEST_SKIP() << "sanitizers reserve their own address space and end the process on a failed allocation";
#endif
  testing::TempHome home;
  HeadlessClient core;
  ASSERT_EQ(core.call("sql|load", {{"db", "sqlite:vrno.db"}})["ok"], "sqlite:vrno.db");
  // Every thread is started, with its allocation arena, before the limit is set.
  core.call("package_read", {{"path", (home.root() / "missing.vrno").string()}});
  ASSERT_EQ(select(core, "SELECT 1 AS n")["ok"], json::parse(R"([{"n":1}])"));

  const std::uint64_t in_use = testing::process_status_bytes(core.pid(), "VmSize:");
  ASSERT_GT(in_use, 0u);
  const rlimit limit{in_use + (256u << 20), in_use + (256u << 20)};
  ASSERT_EQ(prlimit(core.pid(), RLIMIT_AS, &limit, nullptr), 0);

  // About 2 GB of rows: the text of the result cannot be held.
  json huge = select(core,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                     "SELECT i, printf('%.*c', 1000000, 'x') AS filler FROM n");
  EXPECT_EQ(huge.value("err", ""), "out of memory while running the statement");

  EXPECT_EQ(select(core, "SELECT 2 AS n")["ok"], json::parse(R"([{"n":2}])"));
  EXPECT_EQ(core.call("sql|execute", {{"db", "sqlite:vrno.db"}, {"query", "CREATE TEMP TABLE t (x)"}, {"values", json::array()}})["ok"],
            json::parse("[0, null]"));
  EXPECT_EQ(core.finish(), 0);
}

}  // namespace
}  // namespace quarrow
