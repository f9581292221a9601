// The job table with an injected clock and a recording killer.
#include <gtest/gtest.h>

#include "ai/job_table.h"

namespace quarrow::ai {
namespace {

using namespace std::chrono_literals;

// Checks the job table's bookkeeping without real time or processes: tests advance the clock by
// hand, and the killer notes the pids it is given and fails for 666 alone. Registering a pid ties
// it to a job; cancelling kills the job's pids and marks the entry, after which touch and register
// are refused. Ending a job forgets its entry, while the reserved key for runs without a job is
// exempt from single cancels and ends.
struct TableFixture {
  std::chrono::steady_clock::time_point now{};
  std::vector<pid_t> killed;
  // Both callbacks hold this, so the fixture must stay at its address: a copy's table would still
  // read the first fixture's clock.
  JobTable table{[this] { return now; },
                 [this](pid_t pid) -> Result<void> {
                   killed.push_back(pid);
                   if (pid == 666) return fail("실행 중인 AI를 끝내지 못했습니다: denied");
                   return ok();
                 }};
};

TEST(JobTable, IdleEntriesArePrunedAfterAnHour) {
  TableFixture f;
  ASSERT_TRUE(f.table.touch_job("old"));
  ASSERT_TRUE(f.table.touch_job("recent"));
  ASSERT_TRUE(f.table.register_pid("busy", 10));
  f.now += 2min;
  ASSERT_TRUE(f.table.touch_job("recent"));
  f.now += 59min;  // "old" idle 61 minutes, "recent" 59, "busy" has a child
  // The prune is looked for after touching an unrelated job, since moving the clock alone calls
  // nothing in the table.
  ASSERT_TRUE(f.table.touch_job("other"));
  EXPECT_FALSE(f.table.entry("old"));
  EXPECT_TRUE(f.table.entry("recent"));
  EXPECT_TRUE(f.table.entry("busy"));
}

TEST(JobTable, CancelIsFinalAndKillsRegisteredChildren) {
  TableFixture f;
  ASSERT_TRUE(f.table.register_pid("job", 11));
  ASSERT_TRUE(f.table.register_pid("job", 12));
  ASSERT_TRUE(f.table.register_pid("job", 11));
  // One unregister drops both copies of 11. Duplicates are otherwise kept: pid 666, registered
  // twice below, is killed twice.
  f.table.unregister_pid("job", 11);
  EXPECT_EQ(f.table.entry("job")->pids, std::vector<pid_t>{12});
  ASSERT_TRUE(f.table.cancel_job("job"));
  EXPECT_EQ(f.killed, std::vector<pid_t>{12});
  EXPECT_EQ(f.table.touch_job("job").error(), "취소했습니다.");
  // A child registered after the cancel is killed at once and refused, so a run that was just
  // starting cannot slip past it.
  EXPECT_EQ(f.table.register_pid("job", 13).error(), "취소했습니다.");
  EXPECT_EQ(f.killed, (std::vector<pid_t>{12, 13}));
  EXPECT_FALSE(f.table.entry("job")->pids.size() > 1);

  // Unknown ids: a cancel makes a cancelled entry, an end replies and forgets.
  ASSERT_TRUE(f.table.cancel_job("unknown"));
  EXPECT_TRUE(f.table.is_cancelled("unknown"));
  f.table.end_job("unknown");
  f.table.end_job("never-seen");
  EXPECT_FALSE(f.table.entry("unknown"));
  EXPECT_FALSE(f.table.is_cancelled("never-seen"));

  // Failed kills are joined with one space.
  ASSERT_TRUE(f.table.register_pid("bad", 666));
  ASSERT_TRUE(f.table.register_pid("bad", 666));
  EXPECT_EQ(f.table.cancel_job("bad").error(),
            "실행 중인 AI를 끝내지 못했습니다: denied 실행 중인 AI를 끝내지 못했습니다: denied");
}

TEST(JobTable, TheUntaggedKeyIsNotThePagesToCancelOrEnd) {
  TableFixture f;
  const std::string untagged(k_untagged_key);
  EXPECT_EQ(untagged.size(), 9u);
  ASSERT_TRUE(f.table.register_pid(untagged, 20));
  // The cancel reports success yet kills nothing and leaves the entry uncancelled.
  ASSERT_TRUE(f.table.cancel_job(untagged));
  f.table.end_job(untagged);
  EXPECT_TRUE(f.killed.empty());
  ASSERT_TRUE(f.table.entry(untagged));
  EXPECT_FALSE(f.table.entry(untagged)->cancelled);
}

TEST(JobTable, EndAllLeavesUntaggedRunsWorkingButExitCancelsEverything) {
  TableFixture f;
  const std::string untagged(k_untagged_key);
  ASSERT_TRUE(f.table.register_pid(untagged, 30));
  ASSERT_TRUE(f.table.register_pid("writer", 31));
  // With false, the pids of both entries are killed but only the named job is marked cancelled.
  f.table.kill_all_jobs(false);
  EXPECT_EQ(f.killed, (std::vector<pid_t>{30, 31}));
  EXPECT_TRUE(f.table.is_cancelled("writer"));
  EXPECT_TRUE(f.table.register_pid(untagged, 32));  // a later run without a job still works

  f.table.kill_all_jobs(true);
  EXPECT_TRUE(f.table.is_cancelled(untagged));
  // After true, even an id the table has not seen before is refused and its pid killed.
  EXPECT_EQ(f.table.register_pid("made-after-exit", 33).error(), "취소했습니다.");
  EXPECT_EQ(f.killed.back(), 33);
}

}  // namespace
}  // namespace quarrow::ai
