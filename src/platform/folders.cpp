/*
 * Works out per-user folders from the environment, with fixed places below the home folder as the
 * fallback. The application folders and the lookup of the Documents setting go through xdg_base,
 * which asks for the home folder only when its variable gives no usable path. The paths are
 * returned without checking that the folders exist.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace quarrow {
namespace {

Result<std::filesystem::path> xdg_base(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  // The XDG rules have relative values ignored, so one is treated like an unset variable.
  if (value && *value && value[0] == '/') return std::filesystem::path(value);
  auto home = home_dir();
  if (!home) return home;
  return *home / fallback_below_home;
}

}  // namespace

Result<std::filesystem::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::filesystem::path(pw->pw_dir);
  return fail("could not find the home folder");
}

Result<std::filesystem::path> app_data_dir() {
  auto base = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  return *base / k_app_identifier;
}

Result<std::filesystem::path> app_local_dir() {
  auto base = xdg_base("XDG_STATE_HOME", ".local/state");
  if (!base) return base;
  return *base / k_app_identifier;
}

Result<std::filesystem::path> documents_dir() {
  auto home = home_dir();
  if (!home) return home;
  auto config = xdg_base("XDG_CONFIG_HOME", ".config");
  if (config) {
    // A file that cannot be opened yields no lines, and the lookup falls through to the default.
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
      if (line.rfind(key, 0) != 0) continue;
      std::string value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // The file is not run through a shell, so a leading $HOME is replaced here: with home
      // /home/u, "$HOME/Docs" becomes "/home/u/Docs". A value that is still not absolute is passed
      // over.
      if (value.rfind("$HOME", 0) == 0) value = home->string() + value.substr(5);
      if (!value.empty() && value[0] == '/') return std::filesystem::path(value);
    }
  }
  return *home / "Documents";
}

}  // namespace quarrow
