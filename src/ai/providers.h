#pragma once
// The AI providers: the three command-line tools and Gemini, their labels,
// where a tool's executable is found, and the texts a tool's output maps to.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quarrow::ai {

enum class Tool { Claude, Codex, Antigravity };

inline constexpr std::string_view k_gemini = "gemini";

// The tool of a command-line provider id ("claude-cli", "codex-cli", "antigravity-cli").
std::optional<Tool> tool_of(std::string_view provider);
std::string_view provider_id(Tool tool);
std::string_view tool_label(Tool tool);

// The executable: the learner's path when given (not blank), else the tool's
// names on PATH, else its fixed install places; or the texts of a failed search.
Result<std::filesystem::path> find_cli_executable(Tool tool, const std::optional<std::string>& cli_path);

// The tool's login hint when the text shows a login problem.
std::optional<std::string> detect_login_error(Tool tool, std::string_view text);

// The trimmed text, or its last `n` code points when longer.
std::string output_excerpt(std::string_view text, std::size_t n);

// Checks of the values that reach a tool's command line.
Result<void> check_effort(std::string_view trimmed_effort);
Result<void> check_speed(std::string_view trimmed_speed);
Result<void> check_model(std::string_view trimmed_model);

}  // namespace quarrow::ai
