/*
 * Runs a command-line tool as a child process under a time limit and a cancellable job key, and
 * supplies the temporary folders and counted background threads for such work. run_cli spawns the
 * child, enters its pid in the job table, lets capture_run feed and drain it, and turns the
 * outcome into output or an error text. The pid has to leave the table before the child is reaped.
 * start_run_thread and wait_for_run_threads share one mutex-guarded count.
 */
#include "ai/cli_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/thread_pool.h"

namespace quarrow::ai {
namespace {

namespace fs = std::filesystem;

std::string limit_text(const RunRequest& request) {
  return request.label + "이(가) " + std::to_string(request.limit.count()) + "초 안에 끝나지 않아 중단했습니다.";
}

struct RunThreads {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};

RunThreads& run_threads() {
  static RunThreads threads;
  return threads;
}

}  // namespace

Result<CliOutput> run_cli(const RunRequest& request, JobTable& jobs) {
  auto child = ChildProcess::spawn(
      SpawnSpec{request.command.program, request.command.args, request.command.cwd, {"CLAUDECODE"}});
  if (!child) return fail(request.label + "을(를) 실행하지 못했습니다: " + child.error());
  const std::string key = request.job.value_or(std::string(k_untagged_key));
  const pid_t pid = child->pid();
  if (auto registered = jobs.register_pid(key, pid); !registered) {
    // The child is already running, so it gets end of input and is waited for. It stays unreaped
    // until the table has dropped its pid, since reaping frees the number for another process.
    child->close_stdin();
    (void)child->wait_exit_unreaped();
    jobs.unregister_pid(key, pid);
    child->reap();
    return fail(registered.error());
  }

  CaptureOptions options;
  options.input = request.input ? std::string_view(*request.input) : std::string_view();
  // The limit counts from here, after the spawn and the registration.
  options.deadline = std::chrono::steady_clock::now() + request.limit;
  options.max_output = k_max_run_output;
  // Once reaped, the pid may belong to an unrelated process, which a late cancel through the table
  // would then hit.
  options.before_reap = [&] { jobs.unregister_pid(key, pid); };
  // Held in a local because options carries only the raw pointer, which must stay valid throughout
  // capture_run.
  const auto stop = jobs.stop_signal(key);
  options.stop = stop.get();
  CapturedRun run = capture_run(*child, options);

  // An untagged run is cancelled only by the exit, which marks its entry too.
  if (jobs.is_cancelled(key)) return fail(std::string(k_cancelled_text));
  if (!run.failure.empty()) return fail(request.label + " 실행 중 오류: " + run.failure);
  // No failure and no exit code is taken as the limit having run out. A nonzero code is no error
  // here; it goes to the caller with the output.
  if (!run.code) return fail(limit_text(request));
  sanitize_utf8_in_place(run.out);
  sanitize_utf8_in_place(run.err);
  return CliOutput{std::move(run.out), std::move(run.err), *run.code};
}

Result<fs::path> make_run_folder() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t n = counter.fetch_add(1);
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 counts as 0, which keeps a minus sign out of the name.
  auto ms = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("임시 폴더를 만들지 못했습니다: " + io_error_text(ec));
  std::string pattern = (temp / ("quarrow-cli-" + std::to_string(::getpid()) + "-" + std::to_string(ms) + "-" +
                                 std::to_string(n) + "-XXXXXX"))
                            .string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
  // afterwards.
  if (!::mkdtemp(pattern.data())) return fail("임시 폴더를 만들지 못했습니다: " + io_error_text(errno));
  return fs::path(pattern);
}

void remove_run_folder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);  // removes links themselves, never what they point to
}

void start_run_thread(std::function<void()> work) {
  auto& threads = run_threads();
  {
    std::lock_guard lock(threads.mutex);
    // Counted before the thread exists, so a wait that begins right after this call cannot miss
    // it.
    ++threads.running;
  }
  std::thread([work = std::move(work), &threads] {
    // The work answers its own call; should something escape it anyway, the
    // thread still ends as counted instead of ending the process.
    run_task(work);
    std::lock_guard lock(threads.mutex);
    if (--threads.running == 0) threads.idle.notify_all();
  }).detach();
}

bool wait_for_run_threads(std::chrono::milliseconds limit) {
  auto& threads = run_threads();
  std::unique_lock lock(threads.mutex);
  // Returns true at once when nothing is running, and false when the limit passes with threads
  // still at work.
  return threads.idle.wait_for(lock, limit, [&] { return threads.running == 0; });
}

}  // namespace quarrow::ai
