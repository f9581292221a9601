#pragma once
// One run of an AI command-line tool: started, registered in the job table,
// fed its input and read to its end under one deadline, then unregistered.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/job_table.h"
#include "platform/result.h"

namespace quarrow::ai {

struct CliCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
};

struct RunRequest {
  CliCommand command;
  std::chrono::seconds limit{600};
  std::string label;
  std::optional<std::string> input;
  std::optional<std::string> job;
};

struct CliOutput {
  std::string stdout_text;  // UTF-8, invalid sequences replaced by U+FFFD
  std::string stderr_text;
  std::int32_t code = 0;    // −n for death by signal n
};

// Each stream of a run is held in memory up to this size.
inline constexpr std::size_t k_max_run_output = 256u << 20;

// `CliOutput`, or "취소했습니다.", the limit text or "{label} 실행 중 오류: {e}".
Result<CliOutput> run_cli(const RunRequest& request, JobTable& jobs = ai_jobs());

// A new empty folder "quarrow-cli-{pid}-{ms}-{n}-XXXXXX" (mode 0700) in the temporary folder.
Result<std::filesystem::path> make_run_folder();
// Removes the folder and everything in it, never following links; failures are ignored.
void remove_run_folder(const std::filesystem::path& folder);

// Runs `work` on a thread of its own, so that waiting for tools never holds a
// worker of the runtime's pool.
void start_run_thread(std::function<void()> work);
// Waits until every thread of start_run_thread has ended, at most `limit`;
// true when none is left.
bool wait_for_run_threads(std::chrono::milliseconds limit);

}  // namespace quarrow::ai
