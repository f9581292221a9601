#pragma once
// One running instance per user and data folder. The first launch takes an
// exclusive lock and listens on a Unix socket beside it; a later launch finds
// the lock held, hands its arguments and working folder over the socket and
// ends. Only peers of the same user are heard, and every message is bounded.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quarrow {

// What a later launch forwards.
struct LaunchMessage {
  std::vector<std::string> args;  // the whole argv, program path first
  std::string cwd;
};

// Largest message body the running instance accepts.
inline constexpr std::size_t k_max_launch_message = 256 * 1024;

// Wire form: a 4-byte big-endian length, then {"args": [...], "cwd": "..."}.
Result<std::string> encode_launch_message(const LaunchMessage& message);
Result<LaunchMessage> decode_launch_message(std::string_view body);

// The folder for the socket and lock: `runtime_dir` ($XDG_RUNTIME_DIR) when it is
// an absolute folder owned by this user, else "<tmp_root>/quarrow-<uid>", created
// with mode 0700 and refused unless it is a real folder of this user with no
// access for others.
Result<std::filesystem::path> instance_dir(const char* runtime_dir, const std::filesystem::path& tmp_root = "/tmp");
// "quarrow-<16 hex digits of SHA-256 of the data folder>", so that instances
// with different data folders (tests, other users' homes) never meet.
std::string instance_name(const std::filesystem::path& data_dir);

struct InstanceOptions {
  std::filesystem::path dir;   // from instance_dir
  std::string name;            // from instance_name
  // How long one peer may take to send its message.
  std::chrono::milliseconds read_timeout{2000};
  // How long a later launch keeps trying while the first one is still starting.
  std::chrono::milliseconds claim_timeout{5000};
};

// The running instance's side: owns the lock and the listening socket.
class InstanceGuard {
 public:
  // Runs on the guard's own listener thread, once per accepted message.
  using Handler = std::function<void(LaunchMessage)>;

  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Stops listening, removes the socket and drops the lock (before a restart).
  void release();

  struct State;
  explicit InstanceGuard(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

// Takes the guard (returns it) or, when another instance holds it, forwards
// `message` and returns nullptr. Fails when neither is possible in time.
Result<std::unique_ptr<InstanceGuard>> claim_instance(const InstanceOptions& options, const LaunchMessage& message,
                                                      InstanceGuard::Handler handler);

// The socket and lock file paths for `options`.
std::filesystem::path instance_socket_path(const InstanceOptions& options);
std::filesystem::path instance_lock_path(const InstanceOptions& options);

}  // namespace quarrow
