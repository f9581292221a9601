/*
 * Keeps the child processes and cancel state of AI runs per job key, so that a cancel reaches
 * children already running and also runs that start afterwards. A completion goes through
 * touch_job first, then register_pid once its child exists, and unregister_pid when the child is
 * done. The entries sit in one map behind one mutex. Pids and stop signals are copied out under
 * that lock and acted on after it is released, so ending a tree doesn't block other runs.
 */
#include "ai/job_table.h"

#include <algorithm>
#include <iostream>

#include "platform/process.h"

namespace quarrow::ai {

Result<void> kill_process_tree(pid_t pid) {
  auto killed = end_process_tree(pid);
  if (!killed) return fail("실행 중인 AI를 끝내지 못했습니다: " + killed.error());
  return ok();
}

Result<void> kill_job_processes(const std::vector<pid_t>& pids, const JobTable::Killer& killer) {
  std::string failures;
  for (pid_t pid : pids) {
    // An empty killer means the real kill_process_tree. A failure is noted and the loop goes on,
    // so one stubborn tree doesn't spare those after it.
    auto killed = killer ? killer(pid) : kill_process_tree(pid);
    if (!killed) failures += (failures.empty() ? "" : " ") + killed.error();
  }
  if (!failures.empty()) return fail(failures);
  return ok();
}

JobTable::JobTable(Clock clock, Killer killer) : clock_(std::move(clock)), killer_(std::move(killer)) {}

AiJob& JobTable::entry_locked(const std::string& key, std::chrono::steady_clock::time_point now) {
  auto it = jobs_.find(key);
  // The caller must hold mutex_. Once closed_ is set, a new entry starts out cancelled.
  if (it == jobs_.end()) it = jobs_.emplace(key, AiJob{{}, now, closed_}).first;
  return it->second;
}

Result<void> JobTable::kill_tree(pid_t pid) const { return kill_job_processes({pid}, killer_); }

Result<void> JobTable::touch_job(const std::string& job) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  // An entry last changed exactly 3600 s ago goes, one at 3599 s stays. One that still has a pid
  // is kept at any age, since a cancel finds the child through it.
  std::erase_if(jobs_, [&](const auto& item) { return item.second.pids.empty() && now - item.second.at >= k_idle_limit; });
  AiJob& entry = entry_locked(job, now);
  // A refusal leaves `at` alone, so repeated tries don't put off the pruning of a cancelled entry.
  if (entry.cancelled) return fail(std::string(k_cancelled_text));
  entry.at = now;
  return ok();
}

// A cancel may land between the child's start and this call, and its copied pid list then lacks
// this child. Both sides decide under the mutex: either the cancel sees the pid, or this method
// sees the mark and ends the tree itself.
Result<void> JobTable::register_pid(const std::string& key, pid_t pid) {
  {
    auto now = clock_();
    std::lock_guard lock(mutex_);
    AiJob& entry = entry_locked(key, now);
    if (!entry.cancelled) {
      entry.pids.push_back(pid);
      entry.at = now;
      return ok();
    }
  }
  (void)kill_tree(pid);
  return fail(std::string(k_cancelled_text));
}

void JobTable::unregister_pid(const std::string& key, pid_t pid) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(key);
  if (it == jobs_.end()) return;
  std::erase(it->second.pids, pid);
  it->second.at = now;
}

std::shared_ptr<const StopSignal> JobTable::stop_signal(const std::string& key) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  return entry_locked(key, now).stop;
}

bool JobTable::is_cancelled(const std::string& job) const {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(job);
  return it != jobs_.end() && it->second.cancelled;
}

Result<void> JobTable::cancel_job(const std::string& job) {
  // Unrelated runs share the untagged key, so cancelling it would stop them together.
  if (job == k_untagged_key) return ok();
  std::vector<pid_t> pids;
  std::shared_ptr<StopSignal> stop;
  {
    auto now = clock_();
    std::lock_guard lock(mutex_);
    // Makes the entry for an unknown job too, so a cancel that comes before the first run still
    // makes touch_job refuse it.
    AiJob& entry = entry_locked(job, now);
    entry.cancelled = true;
    entry.at = now;
    pids = entry.pids;
    stop = entry.stop;
  }
  // The runs end their own trees in parallel; the kills here follow for the
  // result (a tree already gone is no error).
  stop->raise();
  return kill_job_processes(pids, killer_);
}

void JobTable::end_job(const std::string& job) {
  if (job == k_untagged_key) return;
  std::lock_guard lock(mutex_);
  jobs_.erase(job);
}

void JobTable::kill_all_jobs(bool for_exit) {
  std::vector<pid_t> pids;
  std::vector<std::shared_ptr<StopSignal>> stops;
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the sweep, so an entry is either swept here or made later as
    // cancelled.
    if (for_exit) closed_ = true;
    for (auto& [key, entry] : jobs_) {
      if (for_exit || key != k_untagged_key) {
        entry.cancelled = true;
        stops.push_back(entry.stop);
      }
      // Outside the condition: untagged children are ended even when their entry isn't marked.
      pids.insert(pids.end(), entry.pids.begin(), entry.pids.end());
    }
  }
  for (auto& stop : stops) stop->raise();
  for (pid_t pid : pids) {
    auto killed = kill_tree(pid);
    if (!killed) std::cerr << killed.error() << "\n";
  }
}

std::optional<AiJob> JobTable::entry(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(key);
  if (it == jobs_.end()) return std::nullopt;
  return it->second;
}

JobTable& ai_jobs() {
  static JobTable table;
  return table;
}

}  // namespace quarrow::ai
