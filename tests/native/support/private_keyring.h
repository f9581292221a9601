#pragma once
// A session bus of its own with an unlocked keyring, for cores that store a
// Gemini key. It runs beside the core, not around it: the bus and whatever it
// starts never hold the core's standard output, and it has no display, so a
// keyring prompt fails at once instead of waiting for a click.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quarrow::testing {

class PrivateKeyring {
 public:
  // Starts the bus and the keyring under `root` and points DBUS_SESSION_BUS_ADDRESS
  // of this process (inherited by cores started later) at the bus; throws when
  // the keyring is not unlocked within `limit`.
  explicit PrivateKeyring(const std::filesystem::path& root, std::chrono::seconds limit = std::chrono::seconds(30));
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  const std::string& address() const { return address_; }

 private:
  void stop();
  pid_t group_ = -1;
  std::string address_;
  std::optional<std::string> previous_address_;
};

}  // namespace quarrow::testing
