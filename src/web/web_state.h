#pragma once
// WebState: the shared state of page fetching. It spaces requests to one host
// at least a second apart and, at exit, stops every transfer, wait and PDF
// text child of the module so that closing never waits for them.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/result.h"
#include "platform/thread_pool.h"

namespace quarrow::web {

// The text of work refused or cut short because the program is closing.
inline constexpr std::string_view k_stopping_text = "프로그램을 종료하는 중입니다.";

class WebState {
 public:
  using Clock = std::chrono::steady_clock;

  // Fails with "http client" when the HTTP library cannot be set up.
  static Result<std::unique_ptr<WebState>> create(Clock::duration spacing = std::chrono::seconds(1));

  // Reserves the host's next slot under the lock, then sleeps until it outside
  // the lock; fails (after the reservation) only when the program is closing.
  // Fetches call it on their own threads (start_fetch), never on a pool worker.
  Result<void> wait_host_turn(const std::string& host);

  // Runs one fetch, host waits and transfers included, on a thread of its own.
  void start_fetch(std::function<void()> fetch) { fetches_.start(std::move(fetch)); }
  // True when every fetch thread has ended by `deadline` (after stop() they end
  // at their next progress report).
  bool wait_for_fetches(Clock::time_point deadline) { return fetches_.wait_until(deadline); }

  // From now on transfers stop at their next progress report, waits end and
  // PDF text children are killed; new work is refused.
  void stop();
  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

  // A child's process group, killed by stop(); false when already stopping
  // (the caller ends the child itself). Untracked before the child is reaped.
  bool track_child(pid_t group);
  void untrack_child(pid_t group);

 private:
  explicit WebState(Clock::duration spacing) : spacing_(spacing) {}
  Clock::duration spacing_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, Clock::time_point, std::less<>> host_slots_;
  std::set<pid_t> children_;
  CountedThreads fetches_;
};

}  // namespace quarrow::web
