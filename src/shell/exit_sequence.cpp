#include "shell/exit_sequence.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>

#include "ai/cli_run.h"
#include "db/running_statements.h"
#include "db/sql_facility.h"
#include "platform/program_end.h"
#include "platform/thread_pool.h"
#include "updater/updater.h"

namespace quarrow {
namespace {

std::atomic<bool> work_left{false};

// SQLite forgets an interrupt when it starts a statement on a connection that
// runs none, so a statement prepared just before the stop would run on: while
// the exit waits for database work, it interrupts again this often.
constexpr std::chrono::milliseconds k_interrupt_again{50};

// Calls `wait` (a wait up to a time, true when done) until it is done,
// interrupting every statement between its short waits.
template <typename Wait>
void wait_interrupting(Wait wait) {
  while (!wait(std::chrono::steady_clock::now() + k_interrupt_again)) stop_all_statements();
}

}  // namespace

bool run_exit_sequence(AppContext& context) {
  const auto start = std::chrono::steady_clock::now();
  // File work that may run long (a restore unpacking thousands of files)
  // stops at its next chunk and removes what it staged.
  announce_program_end();
  // A download still running stops, and no downloaded package is left behind.
  if (context.updater) context.updater->close_all();
  // The AI tools end at once; their runs then answer and their threads finish.
  ai::ai_jobs().kill_all_jobs(true);
  // Page transfers stop at their next progress report and PDF text helpers are killed.
  context.web.stop();
  // Saves and the page's queued statements get a moment to end by themselves,
  // so that a write sent just before the end is kept. Then every statement
  // still running on any database is interrupted (an endless select, the
  // check of a large restore) and every later one is refused at once.
  const auto statements_deadline = start + k_statement_grace;
  runtime_pool().wait_finish_tasks_until(statements_deadline);
  context.sql.wait_idle_until(statements_deadline);
  stop_all_statements();
  // Saves finish whatever they take; every other wait shares the grace time.
  wait_interrupting([](auto until) { return runtime_pool().wait_finish_tasks_until(until); });
  const auto deadline = start + k_exit_grace;
  bool finished = runtime_pool().wait_idle_until(deadline);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  finished = ai::wait_for_run_threads(std::max(left, std::chrono::milliseconds(0))) && finished;
  // Page fetches run on threads of their own and share the same limit.
  finished = context.web.wait_for_fetches(deadline) && finished;
  // Statements still queued are refused; the connections then close.
  wait_interrupting([&](auto until) { return context.sql.wait_idle_until(until); });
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
