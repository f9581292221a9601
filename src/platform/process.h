#pragma once
// Child processes started from an argument list (never a shell), each in a
// process group of its own, with piped standard streams and a pidfd.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quarrow {

struct SpawnSpec {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program name; empty arguments stay
  std::optional<std::filesystem::path> cwd;
  std::vector<std::string> removed_env;  // variable names left out of the inherited environment
};

// A started child. Its destructor ends the child's tree and reaps it when
// that has not happened yet, so an abandoned child never outlives its owner.
class ChildProcess {
 public:
  // Starts the child; the error is the system's text.
  static Result<ChildProcess> spawn(const SpawnSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return stdin_fd_; }
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }
  int pidfd() const { return pidfd_; }
  void close_stdin();

  // The exit code when the child has ended (−n for death by signal n), without
  // reaping it, so its pid stays taken until reap().
  std::optional<int> peek_exit() const;
  // Blocks until the child has ended, without reaping it.
  int wait_exit_unreaped() const;
  // Frees the ended child's pid.
  void reap();

 private:
  ChildProcess() = default;
  void close_all();
  pid_t pid_ = -1;
  int pidfd_ = -1, stdin_fd_ = -1, stdout_fd_ = -1, stderr_fd_ = -1;
  bool reaped_ = true;
};

// SIGKILL to every process of the group; a group that no longer exists is no error.
Result<void> kill_process_group(pid_t pgid);

// Ends a child and everything it started: its process group and every
// descendant found in the process table by parent id, a helper that left the
// group or started a session of its own included. The tree is stopped first,
// so that nothing in it starts another process or is handed to a new parent
// while it is collected. `root` must not have been reaped yet. A tree that
// has already ended is no error.
Result<void> end_process_tree(pid_t root);

// A one-shot signal that any number of poll loops wait on at once: raising it
// wakes all of them with one call (its pipe's write end closes, so the read
// end reports end of input to every poller), where waking each in turn would
// wait for the scheduler once per loop.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  // The descriptor to poll for input; −1 when no pipe could be made (never raised then).
  int wait_fd() const { return read_fd_; }
  void raise();

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::mutex mutex_;
};

struct CapturedRun {
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
  std::optional<int> code;  // absent when the deadline came first
  std::string failure;      // set when waiting or reading failed
};

struct CaptureOptions {
  std::string_view input;  // written without blocking, under the same deadline
  std::chrono::steady_clock::time_point deadline;
  std::size_t max_output = 0;  // per stream; 0 means no bound
  // How long output is still read after the child exited (a process it left may hold the pipes).
  std::chrono::milliseconds drain_after_exit{1000};
  // Called once the exit is known and before the pid is freed.
  std::function<void()> before_reap;
  // When raised before the child has ended, the tree is ended as at the deadline.
  const StopSignal* stop = nullptr;
};

// One poll loop over both outputs, the input, the pidfd and the stop signal.
// When the deadline or the stop signal comes first or an output exceeds its
// bound, the child's tree is ended; in every case the child is reaped before this returns.
CapturedRun capture_run(ChildProcess& child, const CaptureOptions& options);

}  // namespace quarrow
