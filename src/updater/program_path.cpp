/*
 * Finds the running executable and restarts it as a new process, with a pipe through which the new
 * process says that it is ready. The parent puts the pipe's write end on a fixed descriptor and
 * names that number in an environment variable. The child reads the variable once and shares the
 * descriptor, through one static, between keeping it private and signalling on it.
 */
#include "updater/program_path.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/fs.h"

namespace quarrow {

Result<std::filesystem::path> resolve_program_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(io_error_text(ec));
  return path;
}

namespace {

constexpr const char* k_ready_variable = "QUARROW_RESTART_READY_FD";
// The descriptor the new program finds its end of the pipe on.
constexpr int k_ready_fd = 3;

// The ready descriptor this program was given, once; -1 when none.
int take_ready_fd() {
  const char* value = std::getenv(k_ready_variable);
  // A value other than "3" counts as no pipe, so descriptor 3 is left alone when the program was
  // started in another way.
  int fd = value && std::string(value) == std::to_string(k_ready_fd) ? k_ready_fd : -1;
  ::unsetenv(k_ready_variable);
  return fd;
}

int& ready_fd() {
  // The static runs take_ready_fd on the first call only. The variable is gone afterwards, so the
  // stored value is the sole record of the descriptor.
  static int fd = take_ready_fd();
  return fd;
}

}  // namespace

Result<int> start_restarted_program(const std::filesystem::path& program, const std::string& argv0) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(io_error_text(errno));
  std::vector<std::string> environment{std::string(k_ready_variable) + "=" + std::to_string(k_ready_fd)};
  for (char** entry = environ; *entry; ++entry)
    if (!std::string_view(*entry).starts_with(std::string(k_ready_variable) + "=")) environment.emplace_back(*entry);
  // Pointers are taken once environment is complete, because a later emplace_back could move the
  // strings and leave envp dangling.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string name = argv0;
  char* argv[] = {name.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto another number leaves the copy open across the exec.
  posix_spawn_file_actions_adddup2(&actions, ends[1], k_ready_fd);
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  // The parent then drops its write end, so that a child that exits without signalling still gives
  // end of file on ends[0].
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    return fail(io_error_text(error));
  }
  return ends[0];
}

void keep_restart_pipe_private() {
  if (int fd = ready_fd(); fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void signal_restart_ready() {
  int& fd = ready_fd();
  if (fd < 0) return;
  char ready = '1';
  (void)!::write(fd, &ready, 1);
  ::close(fd);
  fd = -1;
}

}  // namespace quarrow
