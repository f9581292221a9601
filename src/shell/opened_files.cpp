/*
 * Picks the set files out of a launch's arguments and makes their paths absolute. A first launch
 * and a later one share the same steps: the program's own path is skipped, the rest is filtered by
 * extension, and relative paths are joined to the folder of the launch that named them. For a
 * later launch the window comes forward first, and an event follows only when a path is left.
 */
#include "shell/opened_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/fs.h"
#include "shell/host.h"

namespace quarrow {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `a` is folded, so `b` must already be in lower case.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != b[i]) return false;
  return true;
}

}  // namespace

bool is_set_file(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "..") return false;
  auto dot = last.find_last_of('.');
  // A dot in front marks a hidden name, not an extension: ".vrno" is refused, "a.vrno" passes.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = last.substr(dot + 1);
  return equals_ascii_nocase(ext, "vrno") || equals_ascii_nocase(ext, "dedudozi");
}

std::string working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

std::vector<std::string> collect_opened_files(int argc, char** argv, const std::string& cwd) {
  // The page reads set files by absolute path only, so this launch's paths
  // are resolved here, as a later launch's are.
  return forwarded_set_files(std::vector<std::string>(argv, argv + std::max(argc, 0)), cwd);
}

std::vector<std::string> forwarded_set_files(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> kept;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!is_set_file(args[i])) continue;
    std::filesystem::path p(args[i]);
    // From "/home/a", "../b/x.vrno" becomes "/home/b/x.vrno"; an absolute path is kept exactly as
    // given.
    kept.push_back((p.is_absolute() || cwd.empty()) ? args[i] : (std::filesystem::path(cwd) / p).lexically_normal().string());
  }
  return kept;
}

void on_second_instance(Host& host, const std::vector<std::string>& args, const std::string& cwd) {
  host.focus_main_window();
  auto kept = forwarded_set_files(args, cwd);
  if (kept.empty()) return;
  Json payload = Json::array();
  // File names are arbitrary bytes, whereas JSON text must be UTF-8.
  for (const auto& path : kept) payload.push_back(sanitize_utf8(path));
  host.emit("open-set-files", payload);
}

}  // namespace quarrow
