// The pool's waits at exit: saves always finish, work that waits on something
// outside the program gets only the time it is given.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/thread_pool.h"

namespace quarrow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ThreadPool, SavesFinishAndBoundedWorkGetsOnlyItsTime) {
  ThreadPool pool(4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> saved{false};
  pool.post([released] { released.wait(); }, ExitWait::Bounded);  // a keyring prompt nobody answers
  pool.post([&saved] {
    std::this_thread::sleep_for(300ms);
    saved = true;
  });

  pool.wait_finish_tasks();
  EXPECT_TRUE(saved);
  auto start = Clock::now();
  EXPECT_FALSE(pool.wait_idle_until(start + 200ms));
  EXPECT_GE(Clock::now() - start, 200ms);
  EXPECT_LT(Clock::now() - start, 2s);

  release.set_value();
  EXPECT_TRUE(pool.wait_idle_until(Clock::now() + 10s));
}

}  // namespace
}  // namespace quarrow
