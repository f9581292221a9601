/*
 * Learns a tool's version, login, account and models by running it with short commands, and lists
 * the models of a provider. ai_cli_status needs the executable, but a probe that fails after that
 * just leaves its fields unset. ai_list_models is stricter and returns the failure: it runs the
 * tool for a command-line provider, and for Gemini sends a request with the stored key. Both paths
 * read the tools' model output through parse_codex_models and output_lines, so a change to either
 * parser shows in both.
 */
#include "ai/tool_status.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "ai/cli_run.h"
#include "ai/keys.h"
#include "platform/fs.h"
#include "platform/json.h"
#include "platform/json_parse.h"
#include "platform/text.h"

namespace quarrow::ai {
namespace {

namespace fs = std::filesystem;
using json = Json;

// The limit is per run. A Codex status makes three runs in turn (version, login, models), so the
// waits can add up to about 90 seconds.
constexpr std::chrono::seconds k_probe_limit{30};

Result<CliOutput> probe(const fs::path& program, Tool tool, std::vector<std::string> args) {
  return run_cli(RunRequest{CliCommand{program, std::move(args), std::nullopt}, k_probe_limit,
                            std::string(tool_label(tool)), std::nullopt, std::nullopt});
}

// The views point into `text`, which must outlive them. There is at least one line, even for empty
// text, and a final line break yields an empty last one: "a\r\nb\n" gives "a", "b" and "".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

std::optional<std::string> non_empty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

void probe_claude(const fs::path& program, CliStatus& status) {
  auto run = probe(program, Tool::Claude, {"auth", "status", "--json"});
  if (!run) return;
  // Output that isn't JSON becomes a null value, which the object test below turns away with the
  // status untouched.
  json value = parse_json(trim_unicode(run->stdout_text)).value_or(json());
  if (!value.is_object()) return;
  // A missing or non-boolean field leaves logged_in unset, which is reported as unknown rather
  // than as logged out.
  if (value.contains("loggedIn") && value["loggedIn"].is_boolean()) status.logged_in = value["loggedIn"].get<bool>();
  std::string account;
  for (const char* key : {"email", "subscriptionType"}) {
    if (!value.contains(key) || !value[key].is_string() || value[key].get<std::string>().empty()) continue;
    // The separator is added only between two parts, so an account with just one of the fields
    // shows it alone.
    account += (account.empty() ? "" : " · ") + value[key].get<std::string>();
  }
  status.account = non_empty(account);
}

void probe_codex(const fs::path& program, CliStatus& status) {
  if (auto run = probe(program, Tool::Codex, {"login", "status"})) {
    // Both streams are read, as the state may be on either. The line break keeps the end of stdout
    // from running into the start of stderr, and the first line that isn't blank becomes the
    // account.
    std::string text = run->stdout_text + "\n" + run->stderr_text;
    for (std::string_view line : split_lines(text)) {
      if (is_blank(line)) continue;
      status.account = std::string(trim_unicode(line));
      break;
    }
    std::string lower = ascii_lower(text);
    // "not logged in" contains "logged in", so both tests are needed. Text with neither phrase
    // counts as logged out.
    status.logged_in = lower.find("logged in") != std::string::npos && lower.find("not logged in") == std::string::npos;
  }
  if (auto run = probe(program, Tool::Codex, {"debug", "models"})) {
    auto config = codex_config_path();
    // The empty failure merely stands for "no config text"; it is not shown, and the list is then
    // made without a default model.
    auto text = config ? read_file(*config) : Result<std::string>(fail(""));
    status.models = parse_codex_models(run->stdout_text, text ? codex_default_model(*text) : std::nullopt);
  }
}

void probe_antigravity(const fs::path& program, CliStatus& status) {
  auto run = probe(program, Tool::Antigravity, {"models"});
  if (!run) return;
  status.models = output_lines(run->stdout_text);
  // The login state is inferred here: exit code 0 together with at least one model counts as
  // logged in. The account field then holds the number of models rather than a name.
  status.logged_in = run->code == 0 && !status.models.empty();
  if (!status.models.empty()) status.account = "모델 " + std::to_string(status.models.size()) + "개 사용 가능";
}

Result<std::vector<std::string>> list_cli_models(Tool tool, const std::optional<std::string>& cli_path) {
  // Looked up before the Claude refusal, so a missing executable is reported first for that tool
  // as well.
  auto program = find_cli_executable(tool, cli_path);
  if (!program) return fail(program.error());
  if (tool == Tool::Claude)
    return fail(std::string("Claude Code는 모델 목록을 제공하지 않습니다. fable·opus·sonnet·haiku 별칭이나 전체 이름을 입력하세요."));
  auto run = tool == Tool::Codex ? probe(*program, tool, {"debug", "models"}) : probe(*program, tool, {"models"});
  if (!run) return fail(run.error());
  std::vector<std::string> models;
  if (tool == Tool::Codex) {
    auto config = codex_config_path();
    auto text = config ? read_file(*config) : Result<std::string>(fail(""));
    models = parse_codex_models(run->stdout_text, text ? codex_default_model(*text) : std::nullopt);
  } else {
    models = output_lines(run->stdout_text);
  }
  if (!models.empty()) return models;
  // An empty list is treated as a failure. The tool's own words explain it, taken from stderr
  // unless that is blank, and cut to the last 300 code points. The login phrases are searched in
  // that excerpt, so earlier output has no say.
  std::string excerpt = output_excerpt(is_blank(run->stderr_text) ? run->stdout_text : run->stderr_text, 300);
  if (auto hint = detect_login_error(tool, excerpt)) return fail(*hint);
  return fail(std::string(tool_label(tool)) + "가 모델 목록을 주지 않았습니다. " + excerpt);
}

}  // namespace

// Unknown values become null, so a reader can tell "not known" from false. The ordered type keeps
// the fields in the order they are set here.
nlohmann::ordered_json cli_status_json(const CliStatus& status) {
  using OJ = nlohmann::ordered_json;
  OJ out;
  out["path"] = status.path;
  out["version"] = status.version ? OJ(*status.version) : OJ(nullptr);
  out["loggedIn"] = status.logged_in ? OJ(*status.logged_in) : OJ(nullptr);
  out["account"] = status.account ? OJ(*status.account) : OJ(nullptr);
  out["models"] = status.models;
  return out;
}

Result<CliStatus> ai_cli_status(std::string_view provider, const std::optional<std::string>& path) {
  auto tool = tool_of(provider);
  if (!tool) return fail("CLI 제공사가 아닙니다: " + std::string(provider));
  auto program = find_cli_executable(*tool, path);
  if (!program) return fail(program.error());
  CliStatus status;
  status.path = path_text(*program);
  // A failed run and an empty output both leave the version unset.
  if (auto run = probe(*program, *tool, {"--version"})) status.version = non_empty(trim_unicode(run->stdout_text));
  switch (*tool) {
    case Tool::Claude: probe_claude(*program, status); break;
    case Tool::Codex: probe_codex(*program, status); break;
    case Tool::Antigravity: probe_antigravity(*program, status); break;
  }
  return status;
}

Result<std::vector<std::string>> ai_list_models(const AiState& state, std::string_view provider,
                                                const std::optional<std::string>& cli_path) {
  if (auto known = check_provider(provider); !known) return fail(known.error());
  if (auto tool = tool_of(provider)) return list_cli_models(*tool, cli_path);
  // Only Gemini gets this far. Without a stored key the call ends here and no request is sent.
  auto key = require_api_key();
  if (!key) return fail(key.error());
  auto reply = state.gemini_get("/v1beta/models?pageSize=1000", *key);
  if (!reply) return fail(reply.error());
  return parse_gemini_models(*reply);
}

std::optional<fs::path> codex_config_path() {
  // CODEX_HOME takes the place of the whole ~/.codex folder, so config.toml lies directly in it.
  // An empty variable counts as unset.
  if (const char* home = std::getenv("CODEX_HOME"); home && *home) return fs::path(home) / "config.toml";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".codex" / "config.toml";
  return std::nullopt;
}

std::optional<std::string> codex_default_model(std::string_view config) {
  for (std::string_view line : split_lines(config)) {
    // In TOML the top-level keys stand before the first table header. A "model" below one belongs
    // to that table and is not the default.
    if (trim_unicode(line).starts_with('[')) return std::nullopt;
    auto equals = line.find('=');
    // The whole key is compared, so a key that merely begins with "model" doesn't match.
    if (equals == std::string_view::npos || trim_unicode(line.substr(0, equals)) != "model") continue;
    // Surrounding quotes are stripped, so model = "abc" gives abc, and a value of nothing but
    // quotes gives no default.
    std::string_view value = trim_unicode(line.substr(equals + 1));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    while (value.starts_with('\'')) value.remove_prefix(1);
    while (value.ends_with('\'')) value.remove_suffix(1);
    return non_empty(value);
  }
  return std::nullopt;
}

namespace {

struct CodexEntry {
  std::int64_t priority;
  std::string slug;
};

std::int64_t codex_priority(const json& model) {
  auto p = model.find("priority");
  // An entry without a usable priority gets the largest value and so sorts last.
  if (p == model.end() || !p->is_number_integer()) return std::numeric_limits<std::int64_t>::max();
  // A number above the signed range is capped at its maximum; a plain cast would make it negative
  // and sort it first.
  if (p->is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(p->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
  return p->get<std::int64_t>();
}

// The offered entries of the tool's "models" array, each looked at where it lies.
std::vector<CodexEntry> codex_entries(const json& value) {
  std::vector<CodexEntry> entries;
  if (!value.is_object()) return entries;
  auto list = value.find("models");
  if (list == value.end() || !list->is_array()) return entries;
  for (const json& model : *list) {
    if (!model.is_object()) continue;
    auto slug = model.find("slug");
    if (slug == model.end() || !slug->is_string()) continue;
    auto visibility = model.find("visibility");
    // An entry without "visibility" is offered. A value that isn't the string "hide" compares
    // unequal, so it is offered too.
    if (visibility != model.end() && *visibility == "hide") continue;
    entries.push_back({codex_priority(model), slug->get<std::string>()});
  }
  return entries;
}

}  // namespace

std::vector<std::string> parse_codex_models(std::string_view output, const std::optional<std::string>& default_model) {
  // Text the tool prints ahead of the JSON is skipped by starting at the first brace. Without a
  // brace, or with JSON that can't be parsed, the list is empty.
  auto brace = output.find('{');
  if (brace == std::string_view::npos) return {};
  auto value = parse_json(output.substr(brace));
  if (!value) return {};
  std::vector<CodexEntry> entries = codex_entries(*value);
  // Lower priority numbers come first and equal ones go by slug: (2, "b"), (1, "z"), (2, "a")
  // become z, a, b. This also makes the order independent of the tool's own.
  std::sort(entries.begin(), entries.end(), [](const CodexEntry& a, const CodexEntry& b) {
    return std::tie(a.priority, a.slug) < std::tie(b.priority, b.slug);
  });
  std::vector<std::string> models;
  std::unordered_set<std::string_view> listed;
  // The default model leads the list even when the tool doesn't offer it; if it does, the set
  // keeps it from appearing twice.
  std::string first = default_model ? std::string(trim_unicode(*default_model)) : std::string();
  if (!first.empty()) {
    models.push_back(first);
    // The view is of `first`, not of its copy in `models`: the vector moves its strings when it
    // grows, which can leave views into them dangling.
    listed.insert(first);
  }
  models.reserve(models.size() + entries.size());
  // Views into the entries, which stay in place until the list is done.
  for (const CodexEntry& entry : entries)
    if (listed.insert(entry.slug).second) models.push_back(entry.slug);
  return models;
}

std::vector<std::string> output_lines(std::string_view output) {
  std::vector<std::string> models;
  for (std::string_view line : split_lines(output)) {
    auto tab = line.find('\t');
    // Model lines have a tab after the name, and others are dropped as messages. "abc\tSome text"
    // gives "abc", while a heading without a tab gives nothing.
    if (tab == std::string_view::npos) continue;
    std::string_view name = trim_unicode(line.substr(0, tab));
    // A space inside the part before the tab marks it as prose rather than a model id.
    if (!name.empty() && name.find(' ') == std::string_view::npos) models.emplace_back(name);
  }
  return models;
}

}  // namespace quarrow::ai
