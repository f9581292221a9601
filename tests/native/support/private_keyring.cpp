#include "support/private_keyring.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

// This process's environment with HOME and XDG_RUNTIME_DIR of the keyring's
// own, and no display: a prompt the bus would start fails at once.
std::vector<std::string> keyring_environment(const fs::path& home, const fs::path& runtime) {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text(*entry);
    bool replaced = false;
    // The daemon keeps its keyring files under the XDG data folder: each keyring gets the one of its own home.
    for (const char* name : {"HOME=", "XDG_RUNTIME_DIR=", "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                             "XDG_CACHE_HOME=", "XDG_STATE_HOME="})
      replaced |= text.starts_with(name);
    if (!replaced) env.push_back(text);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  return env;
}

// The first line of `fd` within `limit`, or nothing on end of input or timeout.
std::optional<std::string> read_first_line(int fd, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  for (;;) {
    if (auto nl = text.find('\n'); nl != std::string::npos) return text.substr(0, nl);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char chunk[512];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

PrivateKeyring::PrivateKeyring(const fs::path& root, std::chrono::seconds limit) {
  const fs::path home = root / "keyring-home";
  const fs::path runtime = root / "keyring-run";
  fs::create_directories(home);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);

  std::vector<std::string> env_text = keyring_environment(home, runtime);
  std::vector<char*> env;
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string program = "/usr/bin/dbus-run-session", dashes = "--", shell = "/bin/sh",
              script = QUARROW_SOURCE_DIR "/tests/standins/private-keyring.sh";
  char* argv[] = {program.data(), dashes.data(), shell.data(), script.data(), nullptr};

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setpgid(0, 0);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(null, 2);
    ::execve(argv[0], argv, env.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  group_ = pid;
  ::close(out[1]);
  auto address = read_first_line(out[0], limit);
  ::close(out[0]);
  if (!address || address->empty()) {
    stop();
    throw std::runtime_error("the private keyring was not unlocked within " + std::to_string(limit.count()) + " s");
  }
  address_ = *address;
  if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_address_ = previous;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateKeyring::~PrivateKeyring() {
  if (previous_address_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  stop();
}

void PrivateKeyring::stop() {
  if (group_ <= 0) return;
  // The shell's end ends the session: the runner stops its bus, and the
  // keyring daemon leaves with its bus.
  ::kill(-group_, SIGTERM);
  while (::waitpid(group_, nullptr, 0) < 0 && errno == EINTR) {
  }
  group_ = -1;
}

}  // namespace quarrow::testing
