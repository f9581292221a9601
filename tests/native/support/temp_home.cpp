#include "support/temp_home.h"

#include <cstdlib>
#include <stdexcept>

namespace quarrow::testing {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarrow-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  setenv("HOME", (root_ / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  // No session bus and no display of whoever runs the tests: a core that asks
  // for the keyring finds none, unless the test starts a PrivateKeyring of its own.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  std::filesystem::create_directories(root_ / "home");
}

TempHome::~TempHome() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempHome::data_dir() const { return root_ / "data" / "com.quarrow.app"; }
std::filesystem::path TempHome::local_dir() const { return root_ / "state" / "com.quarrow.app"; }

}  // namespace quarrow::testing
