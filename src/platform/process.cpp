#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <new>
#include <string>
#include <utility>

#include "platform/fs.h"
#include "platform/huge_pages.h"

extern char** environ;

namespace quarrow {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t k_read_chunk = 1024 * 1024;
constexpr std::size_t k_write_chunk = 64 * 1024;
constexpr int k_pipe_size = 1024 * 1024;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1, write = -1;
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
};

Result<void> open_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(io_error_text(errno));
  pipe.read = fds[0];
  pipe.write = fds[1];
  return ok();
}

// The inherited environment without the removed names.
std::vector<char*> child_environment(const std::vector<std::string>& removed) {
  std::vector<char*> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    if (std::find(removed.begin(), removed.end(), name) == removed.end()) env.push_back(*entry);
  }
  env.push_back(nullptr);
  return env;
}

int exit_code_of(const siginfo_t& info) {
  return info.si_code == CLD_EXITED ? info.si_status : -info.si_status;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// Blocks SIGPIPE on the calling thread while a child's input is written, so a
// child that closes its input early gives EPIPE and no signal.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SigpipeBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec zero{0, 0};
    while (sigtimedwait(&set, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t previous_;
};

void set_nonblocking(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

enum class ReadState { Open, Eof, Failed };

// A run's output, read straight into the string that is handed back: no
// scratch buffer, no block list, no join at the end. Most runs print a few
// kilobytes, so it starts small; past that it gets room for all a stream may
// hold at once. That room is address space only: pages are touched (huge ones)
// as output fills them, and nothing is copied again however large it grows.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t max_output) : max_output_(max_output) {}

  // One read of `fd` into the room at the end: the byte count, 0 at end of input, or −1 (errno).
  ssize_t read_from(int fd) {
    if (text_.capacity() < k_first_room || text_.size() == text_.capacity()) grow();
    const std::size_t before = text_.size();
    ssize_t n = -1;
    text_.resize_and_overwrite(text_.capacity(), [&](char* data, std::size_t room) {
      n = ::read(fd, data + before, std::min(room - before, k_read_chunk));
      return before + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    return n;
  }
  std::size_t size() const { return text_.size(); }
  bool over_bound() const { return max_output_ && text_.size() > max_output_; }
  std::string take() { return std::move(text_); }

 private:
  static constexpr std::size_t k_first_room = 64u << 10;
  void grow() {
    if (text_.capacity() < k_first_room) return text_.reserve(k_first_room);
    // One past the bound, so that output beyond it is seen.
    std::size_t room = max_output_ ? max_output_ + 1 : 2 * text_.capacity();
    if (room <= text_.capacity()) room = 2 * text_.capacity();
    try {
      reserve_on_huge_pages(room);
    } catch (const std::bad_alloc&) {
      // No address space for the whole bound (a strict overcommit policy): grow step by step.
      reserve_on_huge_pages(2 * text_.capacity());
    }
  }
  void reserve_on_huge_pages(std::size_t room) {
    std::string larger;
    reserve_large(larger, room);
    larger.append(text_);
    text_.swap(larger);
  }
  std::string text_;
  std::size_t max_output_;
};

// Reads what is there without blocking, or until the output is past its bound.
ReadState drain(int fd, OutputBuffer& into, std::string& failure) {
  for (;;) {
    if (into.over_bound()) return ReadState::Open;
    ssize_t n = into.read_from(fd);
    if (n > 0) continue;
    if (n == 0) return ReadState::Eof;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return ReadState::Open;
    failure = io_error_text(errno);
    return ReadState::Failed;
  }
}

int poll_timeout(Clock::time_point now, Clock::time_point until) {
  if (until <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::min<long long>(ms, 60'000));
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const SpawnSpec& spec) {
  Pipe in, out, err;
  for (Pipe* pipe : {&in, &out, &err})
    if (auto opened = open_pipe(*pipe); !opened) return fail(opened.error());
  ::fcntl(out.read, F_SETPIPE_SZ, k_pipe_size);
  ::fcntl(err.read, F_SETPIPE_SZ, k_pipe_size);

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err.write, 2);
  if (spec.cwd) posix_spawn_file_actions_addchdir_np(&setup.actions, spec.cwd->c_str());
  // Descriptors of other runs must not leak into this child (they would hold that run open).
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &none);

  std::string program = spec.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> args = spec.args;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env = child_environment(spec.removed_env);

  pid_t pid = -1;
  int error = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), env.data());
  if (error != 0) return fail(io_error_text(error));

  ChildProcess child;
  child.pid_ = pid;
  child.reaped_ = false;
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  child.stdin_fd_ = std::exchange(in.write, -1);
  child.stdout_fd_ = std::exchange(out.read, -1);
  child.stderr_fd_ = std::exchange(err.read, -1);
  if (child.pidfd_ < 0) {
    std::string text = io_error_text(errno);
    return fail(text);  // the destructor kills and reaps the child
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      reaped_(std::exchange(other.reaped_, true)) {}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    (void)end_process_tree(pid_);
    reap();
  }
  close_all();
}

void ChildProcess::close_stdin() { close_fd(stdin_fd_); }

void ChildProcess::close_all() {
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
  close_fd(pidfd_);
}

std::optional<int> ChildProcess::peek_exit() const {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
    return std::nullopt;
  return exit_code_of(info);
}

int ChildProcess::wait_exit_unreaped() const {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  return exit_code_of(info);
}

void ChildProcess::reap() {
  if (reaped_) return;
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

StopSignal::StopSignal() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

StopSignal::~StopSignal() {
  close_fd(read_fd_);
  close_fd(write_fd_);
}

void StopSignal::raise() {
  std::lock_guard lock(mutex_);
  close_fd(write_fd_);
}

Result<void> kill_process_group(pid_t pgid) {
  if (pgid <= 0) return ok();
  if (::kill(-pgid, SIGKILL) == 0 || errno == ESRCH) return ok();
  return fail(io_error_text(errno));
}

namespace {

// The parent of a process from /proc/<pid>/stat: the fourth field, after the
// command name in parentheses (which may itself hold spaces and parentheses).
std::optional<pid_t> parent_of(const std::filesystem::path& stat_file) {
  std::ifstream in(stat_file);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  auto close = line.rfind(')');
  if (close == std::string::npos || close + 4 > line.size()) return std::nullopt;
  const char* first = line.data() + close + 4;  // past ") S "
  const char* last = line.data() + line.size();
  pid_t parent = 0;
  if (std::from_chars(first, last, parent).ec != std::errc()) return std::nullopt;
  return parent;
}

// Every process that descends from `root`, by the parent ids of the process table now.
std::set<pid_t> descendants_of(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (parent, child)
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size()) continue;
    if (auto parent = parent_of(entry.path() / "stat")) parents.emplace_back(*parent, pid);
  }
  std::set<pid_t> found;
  std::vector<pid_t> open{root};
  while (!open.empty()) {
    pid_t parent = open.back();
    open.pop_back();
    for (auto [p, child] : parents)
      if (p == parent && found.insert(child).second) open.push_back(child);
  }
  return found;
}

}  // namespace

Result<void> end_process_tree(pid_t root) {
  if (root <= 0) return ok();
  // Stopped, the tree can neither grow nor lose a parent link while it is
  // walked; the walk repeats until it finds nothing new.
  ::kill(-root, SIGSTOP);
  ::kill(root, SIGSTOP);
  std::set<pid_t> tree;
  for (int round = 0; round < 16; ++round) {
    bool grew = false;
    for (pid_t pid : descendants_of(root)) {
      if (!tree.insert(pid).second) continue;
      ::kill(pid, SIGSTOP);
      grew = true;
    }
    if (!grew) break;
  }
  auto killed = kill_process_group(root);
  ::kill(root, SIGKILL);
  for (pid_t pid : tree) ::kill(pid, SIGKILL);
  return killed;
}

CapturedRun capture_run(ChildProcess& child, const CaptureOptions& options) {
  SigpipeBlock no_sigpipe;
  CapturedRun run;
  OutputBuffer out(options.max_output), err(options.max_output);
  std::size_t written = 0;
  if (options.input.empty()) child.close_stdin();
  for (int fd : {child.stdin_fd(), child.stdout_fd(), child.stderr_fd()}) set_nonblocking(fd);
  bool out_open = true, err_open = true;
  Clock::time_point exited_at{};
  auto learn_exit = [&](int code) {
    run.code = code;
    exited_at = Clock::now();
    if (options.before_reap) options.before_reap();
    child.reap();
  };
  auto too_large = [&] {
    return options.max_output && (out.size() > options.max_output || err.size() > options.max_output);
  };

  for (;;) {
    auto now = Clock::now();
    if (run.code) {
      if (!out_open && !err_open) break;
      if (now >= exited_at + options.drain_after_exit) {
        (void)kill_process_group(child.pid());  // what the child left behind holds the pipes
        break;
      }
    } else if (now >= options.deadline) {
      break;
    }
    pollfd fds[5];
    int count = 0;
    int out_at = -1, err_at = -1, in_at = -1, exit_at = -1, stop_at = -1;
    if (out_open) fds[out_at = count++] = {child.stdout_fd(), POLLIN, 0};
    if (err_open) fds[err_at = count++] = {child.stderr_fd(), POLLIN, 0};
    if (child.stdin_fd() >= 0) fds[in_at = count++] = {child.stdin_fd(), POLLOUT, 0};
    if (!run.code) fds[exit_at = count++] = {child.pidfd(), POLLIN, 0};
    if (!run.code && options.stop && options.stop->wait_fd() >= 0)
      fds[stop_at = count++] = {options.stop->wait_fd(), POLLIN, 0};
    auto until = run.code ? exited_at + options.drain_after_exit : options.deadline;
    int ready = ::poll(fds, static_cast<nfds_t>(count), poll_timeout(now, until));
    if (ready < 0) {
      if (errno == EINTR) continue;
      run.failure = io_error_text(errno);
      break;
    }
    if (out_at >= 0 && fds[out_at].revents) {
      auto state = drain(child.stdout_fd(), out, run.failure);
      out_open = state == ReadState::Open;
      if (state == ReadState::Failed) break;
    }
    if (err_at >= 0 && fds[err_at].revents) {
      auto state = drain(child.stderr_fd(), err, run.failure);
      err_open = state == ReadState::Open;
      if (state == ReadState::Failed) break;
    }
    if (too_large()) {
      run.failure = "output larger than " + std::to_string(options.max_output >> 20) + " MiB";
      break;
    }
    if (in_at >= 0 && fds[in_at].revents) {
      std::size_t size = std::min(k_write_chunk, options.input.size() - written);
      ssize_t n = ::write(child.stdin_fd(), options.input.data() + written, size);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A child that closed its input ends the writing; the run goes on.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) child.close_stdin();
    }
    if (exit_at >= 0 && fds[exit_at].revents) {
      if (auto code = child.peek_exit()) learn_exit(*code);
    }
    if (!run.code && stop_at >= 0 && fds[stop_at].revents) break;
  }
  child.close_stdin();
  if (!run.code) {
    // Deadline, stop or failure: end the whole tree, then learn of the exit and reap.
    (void)end_process_tree(child.pid());
    (void)child.wait_exit_unreaped();
    if (options.before_reap) options.before_reap();
    child.reap();
  }
  run.out = out.take();
  run.err = err.take();
  return run;
}

}  // namespace quarrow
