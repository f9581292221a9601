#include "shell/exit_sequence.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>

#include "ai/cli_run.h"
#include "db/sql_facility.h"
#include "platform/thread_pool.h"
#include "updater/updater.h"

namespace quarrow {
namespace {

std::atomic<bool> work_left{false};

}  // namespace

bool run_exit_sequence(AppContext& context) {
  // A download still running stops, and no downloaded package is left behind.
  if (context.updater) context.updater->close_all();
  // The AI tools end at once; their runs then answer and their threads finish.
  ai::ai_jobs().kill_all_jobs(true);
  // Page transfers stop at their next progress report and PDF text helpers are killed.
  context.web.stop();
  // Saves finish whatever they take; every other wait shares the grace time.
  runtime_pool().wait_finish_tasks();
  const auto deadline = std::chrono::steady_clock::now() + k_exit_grace;
  bool finished = runtime_pool().wait_idle_until(deadline);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  finished = ai::wait_for_run_threads(std::max(left, std::chrono::milliseconds(0))) && finished;
  // Page fetches run on threads of their own and share the same limit.
  finished = context.web.wait_for_fetches(deadline) && finished;
  // Statements already queued still run before the connections close.
  context.sql.close_all();
  if (!finished) {
    std::cerr << "work still running after " << k_exit_grace.count() << " s; leaving without it\n";
    work_left = true;
  }
  return finished;
}

void leave_if_work_left(int status) {
  if (!work_left) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace quarrow
