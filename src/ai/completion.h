#pragma once
// Text completion through one of the AI command-line tools: the request and
// reply records, each tool's command line and input, and how its output is read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/cli_run.h"
#include "ai/providers.h"
#include "platform/result.h"

namespace quarrow::ai {

struct CompleteRequest {
  std::string provider;
  std::string model;
  std::optional<std::string> cli_path;
  std::optional<std::string> effort;
  std::optional<std::string> speed;
  std::string system;
  std::string prompt;
  std::optional<std::string> job;
};

struct CompleteReply {
  std::string text;
  std::string model;
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
};

// Keys in the order text, model, inputTokens, outputTokens; both token keys always present.
nlohmann::ordered_json complete_reply_json(const CompleteReply& reply);

// The provider test, then the checks of effort, speed and model.
Result<Tool> check_complete_request(const CompleteRequest& request);

// Extra arguments for reasoning effort and (Codex CLI only) service tier.
std::vector<std::string> effort_args(Tool tool, const CompleteRequest& request);

// The text Codex CLI and Antigravity CLI receive: system, answer instruction, prompt.
std::string tool_text(const CompleteRequest& request);

struct ToolCall {
  CliCommand command;
  std::string input;
};

// The tool's command and input; Claude Code's system text is written into the folder here.
Result<ToolCall> build_tool_call(Tool tool, const CompleteRequest& request, const std::filesystem::path& program,
                                 const std::filesystem::path& run_folder);

// Each tool's output turned into the reply or its error text.
Result<CompleteReply> read_claude_output(const CliOutput& output, const CompleteRequest& request);
Result<CompleteReply> read_codex_output(const CliOutput& output, const std::string& last_message,
                                        const CompleteRequest& request);
Result<CompleteReply> read_antigravity_output(const CliOutput& output, const CompleteRequest& request);

// The whole command: checks, job, executable, folder, run, reading, clean-up.
Result<CompleteReply> ai_complete(const CompleteRequest& request, JobTable& jobs = ai_jobs());

}  // namespace quarrow::ai
