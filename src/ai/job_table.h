#pragma once
// The AI job table: per job id, the tool children running for it, when the
// entry last changed and whether the job was cancelled (which is final).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace quarrow::ai {

// The error text of every run or completion ended or refused by a cancel.
inline constexpr std::string_view k_cancelled_text = "취소했습니다.";
// Runs that carry no job id register under this key; no page id can equal it.
inline constexpr std::string_view k_untagged_key = "\x01untagged";
// Entries without children idle this long are pruned when a completion starts.
inline constexpr std::chrono::seconds k_idle_limit{3600};

struct AiJob {
  std::vector<pid_t> pids;
  std::chrono::steady_clock::time_point at;
  bool cancelled = false;
  // Raised with the cancel: every run of the job waits on it and ends its own
  // child's tree, all at once, instead of one kill after another.
  std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
};

class JobTable {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Killer = std::function<Result<void>(pid_t)>;
  explicit JobTable(Clock clock = std::chrono::steady_clock::now, Killer killer = {});

  // Before a completion with a job id: prunes idle entries, makes sure the
  // entry exists, refuses a cancelled job.
  Result<void> touch_job(const std::string& job);
  // After a child started: adds its pid, or ends its tree and fails when the job is cancelled.
  Result<void> register_pid(const std::string& key, pid_t pid);
  void unregister_pid(const std::string& key, pid_t pid);
  // The signal that the entry's cancel raises (made with the entry).
  std::shared_ptr<const StopSignal> stop_signal(const std::string& key);
  bool is_cancelled(const std::string& job) const;

  // Marks the job cancelled, raises its stop signal and ends its children's trees.
  Result<void> cancel_job(const std::string& job);
  // Forgets the job's entry; kills nothing.
  void end_job(const std::string& job);
  // Ends every registered child. `for_exit` also cancels every entry, the
  // untagged one included, and every entry made later (the program is ending);
  // otherwise the untagged entry is not marked, so later untagged runs still work.
  void kill_all_jobs(bool for_exit);

  // For tests: a copy of an entry, or nothing.
  std::optional<AiJob> entry(const std::string& key) const;

 private:
  AiJob& entry_locked(const std::string& key, std::chrono::steady_clock::time_point now);
  Result<void> kill_tree(pid_t pid) const;

  Clock clock_;
  Killer killer_;
  mutable std::mutex mutex_;
  std::map<std::string, AiJob, std::less<>> jobs_;
  bool closed_ = false;
};

// Ends the child's whole tree; "실행 중인 AI를 끝내지 못했습니다: {e}" when that fails.
Result<void> kill_process_tree(pid_t pid);
// Ends each tree in order; the failures' texts joined with one space.
Result<void> kill_job_processes(const std::vector<pid_t>& pids, const JobTable::Killer& killer);

// The process-wide table.
JobTable& ai_jobs();

}  // namespace quarrow::ai
