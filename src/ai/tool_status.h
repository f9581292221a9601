#pragma once
// Tool status (installed, version, login, models) and model lists of the
// command-line tools and of Gemini.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/gemini_client.h"
#include "ai/providers.h"
#include "platform/result.h"

namespace quarrow::ai {

struct CliStatus {
  std::string path;
  std::optional<std::string> version;
  std::optional<bool> logged_in;
  std::optional<std::string> account;
  std::vector<std::string> models;
};

// Keys in the order path, version, loggedIn, account, models.
nlohmann::ordered_json cli_status_json(const CliStatus& status);

Result<CliStatus> ai_cli_status(std::string_view provider, const std::optional<std::string>& path);
Result<std::vector<std::string>> ai_list_models(const AiState& state, std::string_view provider,
                                                const std::optional<std::string>& cli_path);

// "$CODEX_HOME/config.toml", else "~/.codex/config.toml"; nothing without either.
std::optional<std::filesystem::path> codex_config_path();
// The top-level "model" of a Codex CLI configuration text.
std::optional<std::string> codex_default_model(std::string_view config);
std::vector<std::string> parse_codex_models(std::string_view output, const std::optional<std::string>& default_model);
// Antigravity CLI's model lines: the text before each line's first tab.
std::vector<std::string> output_lines(std::string_view output);

}  // namespace quarrow::ai
