/*
 * Ties the command-line provider ids to their tools, finds a tool's executable, recognizes login
 * trouble in its output and checks the values meant for its command line. One table, k_tools,
 * supplies the ids, labels, file names and hints. No search result is cached: the environment is
 * read again on each search, so a tool installed in one of the searched folders is found the next
 * time. The value checks accept an empty string, which stands for no choice.
 */
#include "ai/providers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/text.h"

namespace quarrow::ai {
namespace {

namespace fs = std::filesystem;

struct ToolInfo {
  std::string_view id;
  std::string_view label;
  std::string_view executable;
  bool npm_install;  // also looked for in $NPM_CONFIG_PREFIX/bin
  std::string_view install_hint;
  std::string_view login_hint;
};

constexpr std::string_view k_claude_download = "https://claude.com/product/claude-code";

// The order must match enum Tool: info() uses the enum value as the index, and tool_of casts the
// index back. For example "codex-cli" sits at index 1, which is Tool::Codex. Claude's install hint
// here is just its first sentence; install_hint() adds the rest.
const std::array<ToolInfo, 3> k_tools{{
    {"claude-cli", "Claude Code", "claude", true,
     "Claude Code 실행 파일을 찾을 수 없습니다. ",
     "Claude Code에 로그인되어 있지 않습니다. 터미널에서 `claude`를 실행하고 /login으로 로그인한 뒤 다시 시도해 주십시오."},
    {"codex-cli", "Codex CLI", "codex", true,
     "Codex CLI 실행 파일을 찾을 수 없습니다. `npm install -g @openai/codex`로 설치하고 `codex login`으로 로그인하거나, "
     "설정에서 실행 파일 경로를 직접 입력해 주십시오.",
     "Codex CLI에 로그인되어 있지 않습니다. 터미널에서 `codex login`을 실행한 뒤 다시 시도해 주십시오."},
    {"antigravity-cli", "Antigravity CLI", "agy", false,
     "Antigravity CLI(agy) 실행 파일을 찾을 수 없습니다. Antigravity를 설치하고 터미널에서 `agy`를 실행해 로그인하거나, "
     "설정에서 실행 파일 경로를 직접 입력해 주십시오.",
     "Antigravity CLI에 로그인되어 있지 않습니다. 터미널에서 `agy`를 실행해 Google 계정으로 로그인한 뒤 다시 시도해 주십시오."},
}};

const ToolInfo& info(Tool tool) { return k_tools[static_cast<std::size_t>(tool)]; }

std::string install_hint(Tool tool) {
  if (tool != Tool::Claude) return std::string(info(tool).install_hint);
  return std::string(info(tool).install_hint) + std::string(k_claude_download) +
         " 에서 설치하고 `claude`를 실행해 로그인하거나, 설정에서 실행 파일 경로를 직접 입력해 주십시오.";
}

bool names_regular_file(const fs::path& path) {
  // stat follows symbolic links, so a link to a regular file counts, while a dangling link or a
  // folder doesn't.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file type is tested too because folders usually carry the execute bit and would pass
// access() alone.
bool is_executable_file(const fs::path& path) { return names_regular_file(path) && ::access(path.c_str(), X_OK) == 0; }

std::optional<fs::path> env_folder(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset; otherwise the places built from it would be
  // relative to the current folder.
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> search_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // An empty PATH element, which by convention means the current folder, is skipped. "/a::/b"
    // thus tries /a and then /b.
    if (!folder.empty()) {
      fs::path candidate = fs::path(folder) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    // Tested after the folder was tried, so the last element, which has no colon behind it, is
    // still searched.
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<fs::path> search_install_places(const ToolInfo& tool) {
  if (auto home = env_folder("HOME")) {
    fs::path candidate = *home / ".local" / "bin" / tool.executable;
    if (is_executable_file(candidate)) return candidate;
  }
  if (tool.npm_install) {
    if (auto prefix = env_folder("NPM_CONFIG_PREFIX")) {
      fs::path candidate = *prefix / "bin" / tool.executable;
      if (is_executable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Tool> tool_of(std::string_view provider) {
  for (std::size_t i = 0; i < k_tools.size(); ++i)
    if (k_tools[i].id == provider) return static_cast<Tool>(i);
  return std::nullopt;
}

std::string_view provider_id(Tool tool) { return info(tool).id; }
std::string_view tool_label(Tool tool) { return info(tool).label; }

Result<fs::path> find_cli_executable(Tool tool, const std::optional<std::string>& cli_path) {
  // A path that was given decides the matter: when it names no regular file the call fails with
  // that path in the text, and PATH isn't tried, so a typing error isn't hidden by another
  // installation.
  if (cli_path && !is_blank(*cli_path)) {
    std::string trimmed(trim_unicode(*cli_path));
    if (names_regular_file(trimmed)) return fs::path(trimmed);
    return fail(std::string(info(tool).label) + " 실행 파일이 없습니다: " + trimmed);
  }
  if (auto found = search_path(info(tool).executable)) return *found;
  if (auto found = search_install_places(info(tool))) return *found;
  return fail(install_hint(tool));
}

std::optional<std::string> detect_login_error(Tool tool, std::string_view text) {
  // The phrases must be lower case, since they are looked up in lowered text. The first match is
  // enough, as they all lead to the same hint.
  static constexpr std::array<std::string_view, 6> k_phrases{
      "not logged in", "please log in", "login required", "not authenticated", "unauthenticated", "please sign in"};
  std::string lower = ascii_lower(text);
  for (auto phrase : k_phrases)
    if (lower.find(phrase) != std::string::npos) return std::string(info(tool).login_hint);
  return std::nullopt;
}

std::string output_excerpt(std::string_view text, std::size_t n) {
  return std::string(last_code_points(trim_unicode(text), n));
}

Result<void> check_effort(std::string_view effort) {
  static constexpr std::array<std::string_view, 5> k_levels{"low", "medium", "high", "xhigh", "max"};
  if (effort.empty() || std::find(k_levels.begin(), k_levels.end(), effort) != k_levels.end()) return ok();
  return fail("알 수 없는 추론 강도: " + std::string(effort));
}

Result<void> check_speed(std::string_view speed) {
  if (speed.empty() || speed == "priority" || speed == "flex") return ok();
  return fail("알 수 없는 속도: " + std::string(speed));
}

Result<void> check_model(std::string_view model) {
  // A leading dash would make a tool read the name as an option. A dash further in is fine: "a-b"
  // passes, "-a" is refused.
  bool bad = model.starts_with('-');
  // The loop has no step of its own: next_code_point moves `i` on by the bytes it read. Working on
  // code points lets the range test catch C1 controls and Unicode spaces, which take several
  // bytes.
  for (std::size_t i = 0; i < model.size() && !bad;) {
    char32_t c = next_code_point(model, i);
    bad = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '"' || c == '\'' || c == '\\' || is_unicode_space(c);
  }
  if (!bad) return ok();
  return fail("쓸 수 없는 모델 이름: " + std::string(model));
}

}  // namespace quarrow::ai
