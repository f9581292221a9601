/*
 * Turns a completion request into one run of a command-line tool and reads the tool's output back
 * into a common reply. ai_complete drives it: check, find the program, make a folder,
 * build_tool_call, run_cli, then the reader that belongs to the tool. The run folder links
 * building and reading, as Claude Code's system text and Codex's last message pass through files
 * in it, so it may only be removed after reading. The JSON helpers give an empty value for a
 * missing or mistyped field, which lets the readers go on with partial output. On failure a
 * recognised login problem takes precedence over the general error text.
 */
#include "ai/completion.h"

#include <cerrno>
#include <fstream>
#include <limits>

#include "platform/fs.h"
#include "platform/json.h"
#include "platform/json_parse.h"
#include "platform/text.h"

namespace quarrow::ai {
namespace {

namespace fs = std::filesystem;
using json = Json;

// Added by tool_text only, so Codex CLI and Antigravity CLI receive it; Claude Code's prompt goes
// out without it.
constexpr std::string_view k_answer_instruction =
    "Answer directly in this one message. Do not use any tool, command, file, browser or search; do not count with a "
    "program, estimate the counts yourself. Your whole reply is the answer itself.";

// Makes an absent option and a blank one the same, so callers need only test for empty.
std::string trimmed_or_empty(const std::optional<std::string>& text) {
  return text ? std::string(trim_unicode(*text)) : std::string();
}

std::string trimmed(std::string_view text) { return std::string(trim_unicode(text)); }

// A tool's JSON output through the bounded reader; null when it is not JSON.
json tool_json(std::string_view text) { return parse_json(text).value_or(json()); }

// A count such as -1, 12.0 or "12" is treated as not reported rather than converted.
std::optional<std::uint64_t> unsigned_at(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::string string_at(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a reference into `object`, or to one shared null that outlives every call. Because null
// is not an object, calls can be nested: member(member(event, "error"), "message") is null when
// either level is missing. Don't pass a temporary, or the result would dangle.
const json& member(const json& object, const char* key) {
  static const json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// The smallest key of a non-empty object, in byte order (the reader keeps
// members in document order).
std::string first_key_in_sorted_order(const json& object) {
  // The object must not be empty: begin() would then be the end, and reading its key is undefined.
  // read_claude_output tests for this before calling.
  auto first = object.begin();
  for (auto it = object.begin(); it != object.end(); ++it)
    if (it.key() < first.key()) first = it;
  return first.key();
}

// Counts a tool reports are added up to the largest count, never past it
// (where they would wrap round to small ones).
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  // The test subtracts because a + b would already have wrapped. With a two below the largest
  // count and b = 5, a is greater than the largest minus 5, so the largest is returned; 10 and 5
  // give 15.
  constexpr std::uint64_t k_largest = std::numeric_limits<std::uint64_t>::max();
  return a > k_largest - b ? k_largest : a + b;
}

// When one of the keys holds an unsigned integer, the sum of those that do.
std::optional<std::uint64_t> sum_token_fields(const json& object, std::initializer_list<const char*> keys) {
  // Stays empty until a key is found, which keeps "reported as 0" apart from "not reported".
  // Fields of 10 and 90 with a third missing give 100; all three missing give none.
  std::optional<std::uint64_t> sum;
  for (const char* key : keys)
    if (auto value = unsigned_at(object, key)) sum = saturating_sum(sum.value_or(0), *value);
  return sum;
}

// A count and the count added to it (0 when that is not reported), or none
// when the count itself is not reported.
std::optional<std::uint64_t> count_plus(const json& usage, const char* count, const char* added) {
  // Here the first count decides, unlike in sum_token_fields: an added count of 50 without the
  // main one still gives none.
  auto value = unsigned_at(usage, count);
  if (!value) return std::nullopt;
  return saturating_sum(*value, unsigned_at(usage, added).value_or(0));
}

// standard error when not blank, else standard output.
std::string excerpt_of(const CliOutput& output) {
  return output_excerpt(is_blank(output.stderr_text) ? output.stdout_text : output.stderr_text, 400);
}

std::string model_or(const CompleteRequest& request, std::string_view fallback) {
  std::string model = trimmed(request.model);
  return model.empty() ? std::string(fallback) : model;
}

// Fails on both paths; it returns a reply type only so that the readers can return its result
// directly. A login hint replaces `error` altogether.
Result<CompleteReply> login_or(Tool tool, const std::string& text, std::string error) {
  if (auto hint = detect_login_error(tool, text)) return fail(*hint);
  return fail(std::move(error));
}

std::string no_result_text(Tool tool, int code, const std::string& excerpt) {
  return std::string(tool_label(tool)) + "가 결과를 돌려주지 않았습니다 (종료 코드 " + std::to_string(code) + "). " + excerpt;
}

// Lines split at line feeds, each without a trailing carriage return.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b":
  // blank lines inside are kept, but a final line feed adds no empty line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A new file in the run's private folder; the folder goes away with the run, so no durable write.
Result<void> write_private_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing before the test brings out write errors that would otherwise sit in the buffer. A
  // stream that failed to open fails here too. Streams need not set errno, hence the fallback to
  // EIO.
  if (out.flush()) return ok();
  return fail(io_error_text(errno ? errno : EIO));
}

ToolCall claude_call(const CompleteRequest& request, const fs::path& program, const std::vector<std::string>& effort) {
  ToolCall call;
  call.command.program = program;
  // An option and its value are neighbouring elements and must stay together. The `json` output
  // format is what read_claude_output parses, so the two change together.
  call.command.args = {"-p", "--no-session-persistence", "--output-format", "json", "--tools", "", "--max-turns", "1",
                       "--strict-mcp-config", "--setting-sources", ""};
  call.command.args.insert(call.command.args.end(), effort.begin(), effort.end());
  if (std::string model = trimmed(request.model); !model.empty()) {
    call.command.args.push_back("--model");
    call.command.args.push_back(model);
  }
  // The prompt travels on standard input and not as an argument, so the system's limit on argument
  // length does not apply to it.
  call.input = request.prompt;
  return call;
}

}  // namespace

nlohmann::ordered_json complete_reply_json(const CompleteReply& reply) {
  nlohmann::ordered_json out;
  out["text"] = reply.text;
  out["model"] = reply.model;
  // Both branches are spelled as ordered_json because the conditional needs one common type. An
  // unreported count becomes null, not 0.
  out["inputTokens"] = reply.input_tokens ? nlohmann::ordered_json(*reply.input_tokens) : nlohmann::ordered_json(nullptr);
  out["outputTokens"] = reply.output_tokens ? nlohmann::ordered_json(*reply.output_tokens) : nlohmann::ordered_json(nullptr);
  return out;
}

// Speed is checked for Codex alone, since effort_args uses it nowhere else; a value left over from
// another provider does no harm. Values are checked in the trimmed form in which they later reach
// the command line.
Result<Tool> check_complete_request(const CompleteRequest& request) {
  auto tool = tool_of(request.provider);
  if (!tool) return fail("텍스트 제공사가 아닙니다: " + request.provider);
  if (auto checked = check_effort(trimmed_or_empty(request.effort)); !checked) return fail(checked.error());
  if (*tool == Tool::Codex)
    if (auto checked = check_speed(trimmed_or_empty(request.speed)); !checked) return fail(checked.error());
  if (auto checked = check_model(trimmed(request.model)); !checked) return fail(checked.error());
  return *tool;
}

std::vector<std::string> effort_args(Tool tool, const CompleteRequest& request) {
  std::vector<std::string> args;
  std::string effort = trimmed_or_empty(request.effort);
  if (tool != Tool::Codex) {
    if (!effort.empty()) args = {"--effort", effort};
    return args;
  }
  // Codex reads the value after `-c` as TOML, so the quotes belong to the argument: effort high
  // becomes model_reasoning_effort="high". Nothing is escaped here, so check_complete_request has
  // to come first.
  if (!effort.empty()) args.insert(args.end(), {"-c", "model_reasoning_effort=\"" + effort + "\""});
  if (std::string speed = trimmed_or_empty(request.speed); !speed.empty())
    args.insert(args.end(), {"-c", "service_tier=\"" + speed + "\""});
  return args;
}

std::string tool_text(const CompleteRequest& request) {
  // A blank system text leaves no empty lines at the front. The system text is trimmed, while the
  // prompt is passed on exactly as given.
  std::string system = trimmed(request.system);
  std::string text = system.empty() ? std::string() : system + "\n\n";
  return text + std::string(k_answer_instruction) + "\n\n" + request.prompt;
}

Result<ToolCall> build_tool_call(Tool tool, const CompleteRequest& request, const fs::path& program,
                                 const fs::path& run_folder) {
  std::vector<std::string> effort = effort_args(tool, request);
  ToolCall call;
  switch (tool) {
    case Tool::Claude: {
      call = claude_call(request, program, effort);
      // With a blank system text neither the file nor the option is produced. Otherwise the text
      // is written untrimmed, and run_folder must already exist.
      if (!is_blank(request.system)) {
        fs::path system_file = run_folder / "system.txt";
        if (auto written = write_private_file(system_file, request.system); !written)
          return fail("시스템 프롬프트 파일을 쓰지 못했습니다: " + written.error());
        call.command.args.push_back("--system-prompt-file");
        call.command.args.push_back(system_file.string());
      }
      break;
    }
    case Tool::Codex: {
      call.command.program = program;
      call.command.args = {"exec", "--skip-git-repo-check", "--ephemeral", "--sandbox", "read-only", "--json"};
      call.command.args.insert(call.command.args.end(), effort.begin(), effort.end());
      // ai_complete reads last.txt under this same name after the run, so both places have to
      // agree.
      call.command.args.insert(call.command.args.end(),
                               {"-C", run_folder.string(), "-o", (run_folder / "last.txt").string()});
      if (std::string model = trimmed(request.model); !model.empty())
        call.command.args.insert(call.command.args.end(), {"-m", model});
      // The lone dash takes the place of the prompt and makes Codex read it from standard input.
      call.command.args.push_back("-");
      call.input = tool_text(request);
      break;
    }
    case Tool::Antigravity: {
      call.command.program = program;
      call.command.args = {"--input-format", "stream-json", "--output-format", "stream-json", "--disable-slash-commands"};
      call.command.args.insert(call.command.args.end(), effort.begin(), effort.end());
      if (std::string model = trimmed(request.model); !model.empty())
        call.command.args.insert(call.command.args.end(), {"--model", model});
      // The input is one JSON event on one line. dump(-1) adds no line breaks and escapes those
      // inside the text, so a prompt of many lines remains a single event, closed by the line feed
      // added at the end.
      nlohmann::ordered_json line;
      line["event"] = "user";
      line["message"]["content"] = tool_text(request);
      line["message"]["role"] = "user";
      call.input = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
      break;
    }
  }
  // Every tool starts in its run folder, so relative paths resolve there and not in the
  // application's working directory.
  call.command.cwd = run_folder;
  return call;
}

Result<CompleteReply> read_claude_output(const CliOutput& output, const CompleteRequest& request) {
  // Claude Code's standard output is parsed as one JSON document, not line by line like the other
  // two.
  auto parsed = parse_json(trim_unicode(output.stdout_text));
  if (!parsed) {
    std::string excerpt = excerpt_of(output);
    return login_or(Tool::Claude, excerpt, no_result_text(Tool::Claude, output.code, excerpt));
  }
  const json& value = *parsed;
  std::string result = string_at(value, "result");
  const json& is_error = member(value, "is_error");
  // A non-zero exit code counts as failure even if the JSON has a result; that result then serves
  // as the error text, with standard error as the substitute. An `is_error` that is not a boolean
  // is ignored.
  if ((is_error.is_boolean() && is_error.get<bool>()) || output.code != 0) {
    std::string excerpt = output_excerpt(result.empty() ? output.stderr_text : result, 400);
    return login_or(Tool::Claude, excerpt, "Claude Code 오류: " + excerpt);
  }
  CompleteReply reply;
  reply.text = result;
  const json& usage_by_model = member(value, "modelUsage");
  // Several models may be listed. Taking the smallest key gives the same name whatever order the
  // tool wrote them in.
  reply.model = usage_by_model.is_object() && !usage_by_model.empty() ? first_key_in_sorted_order(usage_by_model)
                                                                       : model_or(request, "claude (기본 모델)");
  const json& usage = member(value, "usage");
  reply.input_tokens = sum_token_fields(usage, {"input_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"});
  reply.output_tokens = sum_token_fields(usage, {"output_tokens"});
  return reply;
}

Result<CompleteReply> read_codex_output(const CliOutput& output, const std::string& last_message,
                                        const CompleteRequest& request) {
  CompleteReply reply;
  reply.text = trimmed(last_message);
  std::optional<std::string> failure;
  // Collects text, counts and a failure message in one pass, and the choice among them is made
  // after the loop. Lines that are not JSON objects are skipped.
  for (std::string_view line : lines_of(output.stdout_text)) {
    std::string_view text = trim_unicode(line);
    if (!text.starts_with('{')) continue;
    json event = tool_json(line);
    if (!event.is_object()) continue;
    std::string type = string_at(event, "type");
    if (type == "item.completed") {
      const json& item = member(event, "item");
      // The last-message file has priority, since reply.text was filled from it above. Without it,
      // the first agent message that is not blank is kept.
      if (string_at(item, "type") == "agent_message" && reply.text.empty()) reply.text = trimmed(string_at(item, "text"));
    } else if (type == "turn.completed") {
      const json& usage = member(event, "usage");
      // Assigned, not added up, so the last completed turn sets the counts. An input of 100 with
      // 40 cached is reported as 140.
      reply.input_tokens = count_plus(usage, "input_tokens", "cached_input_tokens");
      reply.output_tokens = count_plus(usage, "output_tokens", "reasoning_output_tokens");
    } else if (type == "turn.failed" || type == "error") {
      // The message may lie at the top level or inside `error`. A later failure replaces an
      // earlier one, but an event with neither form leaves the earlier one standing.
      const json& message = member(event, "message");
      const json& nested = member(member(event, "error"), "message");
      if (message.is_string()) failure = message.get<std::string>();
      else if (nested.is_string()) failure = nested.get<std::string>();
    }
  }
  // Any text wins, even after a failure event or with a non-zero exit code.
  if (!reply.text.empty()) {
    reply.model = model_or(request, "codex (기본 모델)");
    return reply;
  }
  std::string message = failure ? *failure : excerpt_of(output);
  return login_or(Tool::Codex, message, no_result_text(Tool::Codex, output.code, message));
}

Result<CompleteReply> read_antigravity_output(const CliOutput& output, const CompleteRequest& request) {
  json result_event;
  for (std::string_view line : lines_of(output.stdout_text)) {
    json event = tool_json(trim_unicode(line));
    // The last result event wins; result_event stays null if there was none.
    if (event.is_object() && string_at(event, "event") == "result") result_event = std::move(event);
  }
  if (result_event.is_null()) {
    std::string excerpt = excerpt_of(output);
    return login_or(Tool::Antigravity, excerpt, no_result_text(Tool::Antigravity, output.code, excerpt));
  }
  const json& r = member(result_event, "result");
  std::string response = trimmed(string_at(r, "response"));
  // A success with a blank response is not accepted and goes on to the error path below.
  if (string_at(r, "status") == "SUCCESS" && !response.empty()) {
    CompleteReply reply;
    reply.text = response;
    reply.model = model_or(request, "antigravity (기본 모델)");
    const json& usage = member(r, "usage");
    reply.input_tokens = count_plus(usage, "input_tokens", "cache_read_tokens");
    reply.output_tokens = unsigned_at(usage, "output_tokens");
    return reply;
  }
  std::string error = string_at(r, "error");
  std::string message = is_blank(error) ? excerpt_of(output) : error;
  // Tested before the permission wording, so a message that matches both gives the login hint.
  if (auto hint = detect_login_error(Tool::Antigravity, message)) return fail(*hint);
  if (message.find("permission") != std::string::npos)
    return fail(std::string("Antigravity CLI의 모델이 도구를 쓰려다 멈춰 답을 내지 못했습니다(비대화형에서는 도구가 허용되지 않음). "
                            "다시 시도해 주십시오."));
  return fail("Antigravity CLI 오류: " + message);
}

Result<CompleteReply> ai_complete(const CompleteRequest& request, JobTable& jobs) {
  auto tool = check_complete_request(request);
  if (!tool) return fail(tool.error());
  // The job and the program are settled before the folder is made, so a refusal at either step
  // leaves nothing to clean up.
  if (request.job)
    if (auto touched = jobs.touch_job(*request.job); !touched) return fail(touched.error());
  auto program = find_cli_executable(*tool, request.cli_path);
  if (!program) return fail(program.error());
  auto folder = make_run_folder();
  if (!folder) return fail(folder.error());

  // Called on the spot, so that each return inside it still leads to the folder's removal below.
  // New steps that can fail belong inside.
  auto reply = [&]() -> Result<CompleteReply> {
    auto call = build_tool_call(*tool, request, *program, *folder);
    if (!call) return fail(call.error());
    auto output = run_cli(RunRequest{call->command, std::chrono::seconds(600), std::string(tool_label(*tool)),
                                     std::move(call->input), request.job},
                          jobs);
    if (!output) return fail(output.error());
    switch (*tool) {
      case Tool::Claude: return read_claude_output(*output, request);
      case Tool::Codex: {
        // Must happen before the folder is removed. A missing file gives an empty string, and
        // read_codex_output then falls back to the event lines.
        std::string last = read_file(*folder / "last.txt").value_or(std::string());
        return read_codex_output(*output, last, request);
      }
      case Tool::Antigravity: return read_antigravity_output(*output, request);
    }
    return fail("unknown tool");
  }();
  remove_run_folder(*folder);
  // Matters for Claude Code, whose reader passes on an empty or missing result; the other two
  // readers return only text that is not blank.
  if (reply && is_blank(reply->text)) return fail("모델이 빈 답변을 보냈습니다.");
  return reply;
}

}  // namespace quarrow::ai
