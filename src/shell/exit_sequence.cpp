#include "shell/exit_sequence.h"

#include "ai/cli_run.h"
#include "db/sql_facility.h"
#include "platform/thread_pool.h"
#include "updater/updater.h"

namespace quarrow {

void run_exit_sequence(AppContext& context) {
  // A download still running stops, and no downloaded package is left behind.
  if (context.updater) context.updater->close_all();
  // The AI tools end at once; their runs then answer and their threads finish.
  ai::ai_jobs().kill_all_jobs(true);
  // Page transfers stop at their next progress report and PDF text helpers are killed.
  context.web.stop();
  runtime_pool().wait_idle();
  // The threads of AI runs and page fetches share one limit.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  ai::wait_for_run_threads(std::chrono::seconds(2));
  context.web.wait_for_fetches(deadline);
  context.sql.close_all();
}

}  // namespace quarrow
