// Helpers and readers of the AI tools on captured outputs, and the checks of a request.
#include <gtest/gtest.h>

#include "ai/completion.h"
#include "ai/gemini_client.h"
#include "ai/providers.h"
#include "ai/tool_status.h"
#include "platform/text.h"

namespace quarrow::ai {
namespace {

using nlohmann::json;

// The expected hints are written out in full and compared for equality, so a change of wording in
// the tool's hint must be made here as well.
const std::string k_claude_login =
    "Claude Code에 로그인되어 있지 않습니다. 터미널에서 `claude`를 실행하고 /login으로 로그인한 뒤 다시 시도해 주십시오.";
const std::string k_codex_login = "Codex CLI에 로그인되어 있지 않습니다. 터미널에서 `codex login`을 실행한 뒤 다시 시도해 주십시오.";

// The provider stays "claude-cli" even when the Codex and Antigravity readers get this request.
// The default model labels those tests expect therefore come from the reader, not from the
// provider field.
CompleteRequest request_with(std::string model = "") {
  CompleteRequest request;
  request.provider = "claude-cli";
  request.model = std::move(model);
  return request;
}

// A success becomes "<ok: ...>" so that a test expecting an error fails with the reply's text
// shown, and error() is never read from a result that holds a value.
std::string error_of(const Result<CompleteReply>& reply) { return reply ? "<ok: " + reply->text + ">" : reply.error(); }

TEST(AiText, ExcerptsCountCodePointsAndTrim) {
  // The syllable takes three bytes in UTF-8, so 400 code points are 1200 bytes. A limit counted in
  // bytes would keep fewer syllables and might cut one in half.
  std::string korean;
  for (int i = 0; i < 1000; ++i) korean += "가";
  EXPECT_EQ(output_excerpt(korean, 400), std::string(last_code_points(korean, 400)));
  EXPECT_EQ(code_point_count(output_excerpt(korean, 400)), 400u);
  EXPECT_EQ(output_excerpt("   word \n\t ", 400), "word");
  // U+3000 is the ideographic space, so trimming has to know more than the ASCII blanks.
  EXPECT_EQ(output_excerpt("\u3000ab\u3000", 400), "ab");
  // The end of the output is kept, not the beginning: a limit of 3 turns "abcdef" into "def".
  EXPECT_EQ(output_excerpt("abcdef", 3), "def");
  EXPECT_EQ(output_excerpt("", 3), "");
}

TEST(AiText, LoginPhrasesInAnyCaseGiveTheToolsHint) {
  // The phrase is found inside a longer line and in any case, and the hint depends on the tool
  // passed in, not on the text.
  EXPECT_EQ(detect_login_error(Tool::Codex, "Error: NOT LOGGED IN to anything"), k_codex_login);
  EXPECT_EQ(detect_login_error(Tool::Claude, "please Sign In first"), k_claude_login);
  // A Korean sentence saying the same is not among the phrases looked for, so it gives no hint.
  EXPECT_EQ(detect_login_error(Tool::Claude, "로그인하지 않았습니다"), std::nullopt);
  EXPECT_EQ(detect_login_error(Tool::Claude, ""), std::nullopt);
}

TEST(AiText, RequestChecksComeAfterTheProviderTest) {
  struct Case {
    std::string provider, model, effort, speed, error;
  };
  // The first row has both a wrong provider and a bad model name, and the provider's error must
  // win. " turbo " is reported as "turbo", so the effort is trimmed before it is looked up. A
  // model name may have blanks around it, but not inside, and a leading "--", a quote, a backslash
  // or a control character is refused. An empty error marks a request that passes.
  const std::vector<Case> cases = {
      {"gemini", "--dangerously-skip", "", "", "텍스트 제공사가 아닙니다: gemini"},
      {"claude-cli", "opus", " turbo ", "", "알 수 없는 추론 강도: turbo"},
      {"codex-cli", "", "high", "fast", "알 수 없는 속도: fast"},
      {"claude-cli", "", "", "fast", ""},  // speed is Codex CLI's only
      {"codex-cli", "--dangerously-bypass", "", "", "쓸 수 없는 모델 이름: --dangerously-bypass"},
      {"codex-cli", "gpt\"x", "", "", "쓸 수 없는 모델 이름: gpt\"x"},
      {"antigravity-cli", "a b", "", "", "쓸 수 없는 모델 이름: a b"},
      {"antigravity-cli", "a\u3000b", "", "", "쓸 수 없는 모델 이름: a\u3000b"},
      {"claude-cli", "back\\slash", "", "", "쓸 수 없는 모델 이름: back\\slash"},
      {"claude-cli", "bell\x07", "", "", "쓸 수 없는 모델 이름: bell\x07"},
      {"claude-cli", "  claude-opus-5  ", "max", "", ""},
      {"codex-cli", "gpt-5.6-terra", "xhigh", "flex", ""},
  };
  for (const auto& c : cases) {
    CompleteRequest request;
    request.provider = c.provider;
    request.model = c.model;
    request.effort = c.effort;
    request.speed = c.speed;
    auto checked = check_complete_request(request);
    // A passed check is turned into an empty string, so accepted and refused rows share one
    // comparison.
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.provider << " " << c.model;
  }
}

TEST(AiText, EffortArgumentsPerTool) {
  CompleteRequest request;
  request.effort = " high ";
  request.speed = "priority";
  // Codex gets both settings as -c overrides whose values carry their own quotes. The speed goes
  // to Codex alone: Antigravity gets the same request below and returns just the effort.
  EXPECT_EQ(effort_args(Tool::Codex, request),
            (std::vector<std::string>{"-c", "model_reasoning_effort=\"high\"", "-c", "service_tier=\"priority\""}));
  EXPECT_EQ(effort_args(Tool::Antigravity, request), (std::vector<std::string>{"--effort", "high"}));
  // A blank effort counts as none, and the speed still set to "priority" adds nothing for Claude.
  request.effort = "  ";
  EXPECT_TRUE(effort_args(Tool::Claude, request).empty());
}

TEST(AiText, ToolTextTrimsTheSystemText) {
  CompleteRequest request;
  request.system = "\n\n  Be brief.  \n";
  request.prompt = " Q ";
  // Only the system text is trimmed. The prompt keeps its blanks, as the " Q " at the end shows,
  // and a blank line separates the three pieces.
  EXPECT_EQ(tool_text(request), "Be brief.\n\nAnswer directly in this one message. Do not use any tool, command, file, "
                                "browser or search; do not count with a program, estimate the counts yourself. Your "
                                "whole reply is the answer itself.\n\n Q ");
  // A blank system text goes away together with its separator, so the fixed instruction comes
  // first.
  request.system = " ";
  EXPECT_TRUE(tool_text(request).starts_with("Answer directly"));
}

TEST(ClaudeReader, Outputs) {
  // An empty expect_model marks a row that must fail, and expect_text then holds the error instead
  // of the answer.
  struct Case {
    std::string out, err;
    int code;
    std::string model, expect_text, expect_model;
  };
  // In the first row "a-model" is expected although "z-model" is written first: key order decides,
  // not the order in the text. Without a model in modelUsage the trimmed requested name is used,
  // then the default label. Exit code 1 makes an error even of "is_error":false. For output that
  // is not JSON the message quotes stdout, or stderr when stdout is empty.
  const std::vector<Case> cases = {
      {R"({"result":"Hi","modelUsage":{"z-model":{},"a-model":{}},"usage":{"input_tokens":3,"cache_read_input_tokens":4,"output_tokens":5}})",
       "", 0, "", "Hi", "a-model"},
      {R"({"result":"Hi"})", "", 0, " opus ", "Hi", "opus"},
      {R"({"result":"Hi","modelUsage":{}})", "", 0, "", "Hi", "claude (기본 모델)"},
      {R"({"result":"Bad","is_error":false})", "", 1, "", "Claude Code 오류: Bad", ""},
      {R"({"result":"","is_error":true})", "Please log in", 0, "", k_claude_login, ""},
      {"not json", "  ", 2, "", "Claude Code가 결과를 돌려주지 않았습니다 (종료 코드 2). not json", ""},
      {"", "crashed", -9, "", "Claude Code가 결과를 돌려주지 않았습니다 (종료 코드 -9). crashed", ""},
  };
  for (const auto& c : cases) {
    auto reply = read_claude_output(CliOutput{c.out, c.err, c.code}, request_with(c.model));
    if (c.expect_model.empty()) {
      EXPECT_EQ(error_of(reply), c.expect_text) << c.out;
    } else {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->text, c.expect_text);
      EXPECT_EQ(reply->model, c.expect_model);
    }
  }
  // Input tokens include those read from the cache: 3 + 4 = 7.
  auto tokens = read_claude_output(CliOutput{cases[0].out, "", 0}, request_with());
  EXPECT_EQ(tokens->input_tokens, 7u);
  EXPECT_EQ(tokens->output_tokens, 5u);
  // A negative count and a missing one both come out as nullopt, so an unknown count is not
  // mistaken for zero.
  auto none = read_claude_output(CliOutput{R"({"result":"x","usage":{"input_tokens":-1}})", "", 0}, request_with());
  EXPECT_EQ(none->input_tokens, std::nullopt);
  EXPECT_EQ(none->output_tokens, std::nullopt);
}

TEST(CodexReader, Outputs) {
  // Lines that are not JSON, reasoning items and blank messages must all be passed over. The first
  // agent message with text is the answer, so "first" wins over "second", and its line ends in
  // CRLF to show that this does no harm.
  const std::string events =
      "warning: something\n"
      R"({"type":"item.completed","item":{"type":"reasoning","text":"thinking"}})" "\n"
      R"({"type":"item.completed","item":{"type":"agent_message","text":"  "}})" "\n"
      R"({"type":"item.completed","item":{"type":"agent_message","text":" first "}})" "\r\n"
      R"({"type":"item.completed","item":{"type":"agent_message","text":"second"}})" "\n"
      "{broken\n"
      R"({"type":"turn.completed","usage":{"input_tokens":100,"cached_input_tokens":40,"output_tokens":7}})" "\n";
  auto first = read_codex_output(CliOutput{events, "", 0}, "", request_with());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->text, "first");
  EXPECT_EQ(first->model, "codex (기본 모델)");
  // Cached tokens are added to the input: 100 + 40 = 140.
  EXPECT_EQ(first->input_tokens, 140u);
  EXPECT_EQ(first->output_tokens, 7u);

  // Text in the second argument takes precedence over the events, and with it even exit code 3 is
  // no failure.
  auto last_file = read_codex_output(CliOutput{events, "", 3}, "\n from file \n", request_with("gpt-5.6-luna"));
  ASSERT_TRUE(last_file);
  EXPECT_EQ(last_file->text, "from file");
  EXPECT_EQ(last_file->model, "gpt-5.6-luna");

  auto no_usage = read_codex_output(CliOutput{R"({"type":"item.completed","item":{"type":"agent_message","text":"x"}})", "", 0},
                                    "", request_with());
  EXPECT_EQ(no_usage->input_tokens, std::nullopt);
  EXPECT_EQ(no_usage->output_tokens, std::nullopt);

  // The message of the later turn.failed is reported, not the earlier error event and not stderr.
  const std::string failures = R"({"type":"error","message":"first failure"})" "\n"
                               R"({"type":"turn.failed","error":{"message":"quota reached"}})" "\n";
  EXPECT_EQ(error_of(read_codex_output(CliOutput{failures, "ignored", 1}, "", request_with())),
            "Codex CLI가 결과를 돌려주지 않았습니다 (종료 코드 1). quota reached");
  EXPECT_EQ(error_of(read_codex_output(CliOutput{"", "Error: Not Logged In", 1}, "", request_with())), k_codex_login);
  // Exit code 0 is still an error when no agent message was found; the plain output is quoted
  // instead.
  EXPECT_EQ(error_of(read_codex_output(CliOutput{"plain", "", 0}, "", request_with())),
            "Codex CLI가 결과를 돌려주지 않았습니다 (종료 코드 0). plain");
}

TEST(AntigravityReader, Outputs) {
  // Wraps a result object in one event line; the closing brace added at the end belongs to the
  // outer event.
  auto line = [](const std::string& result) { return R"({"event":"result","result":)" + result + "}\n"; };
  // The progress event carries no result, and the FAILED result is followed by a SUCCESS, which
  // decides the outcome. The input count is 10 + 2 cached = 12.
  auto ok = read_antigravity_output(
      CliOutput{"{\"event\":\"progress\"}\n" + line(R"({"status":"FAILED"})") +
                    line(R"({"status":"SUCCESS","response":" Yes ","usage":{"input_tokens":10,"cache_read_tokens":2,"output_tokens":3}})"),
                "", 0},
      request_with());
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->text, "Yes");
  EXPECT_EQ(ok->model, "antigravity (기본 모델)");
  EXPECT_EQ(ok->input_tokens, 12u);
  EXPECT_EQ(ok->output_tokens, 3u);

  struct Case {
    std::string out, err, error;
  };
  // SUCCESS with a blank response is still an error, explained by stderr. The advice about tools
  // needs more than the word "Permission", which alone is passed on as an ordinary error.
  const std::vector<Case> cases = {
      {line(R"({"status":"SUCCESS","response":"  "})"), "stderr text", "Antigravity CLI 오류: stderr text"},
      {line(R"({"status":"ERROR","error":"tool permission denied"})"), "",
       "Antigravity CLI의 모델이 도구를 쓰려다 멈춰 답을 내지 못했습니다(비대화형에서는 도구가 허용되지 않음). 다시 시도해 주십시오."},
      {line(R"({"status":"ERROR","error":"Permission"})"), "", "Antigravity CLI 오류: Permission"},
      {line(R"({"status":"ERROR","error":"unauthenticated"})"), "",
       "Antigravity CLI에 로그인되어 있지 않습니다. 터미널에서 `agy`를 실행해 Google 계정으로 로그인한 뒤 다시 시도해 주십시오."},
      {"no events here", "", "Antigravity CLI가 결과를 돌려주지 않았습니다 (종료 코드 0). no events here"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(read_antigravity_output(CliOutput{c.out, c.err, 0}, request_with())), c.error) << c.out;
}

TEST(ModelLists, CodexDefaultModelAndOrder) {
  // Just the model key above the first table header counts; the one under [profiles] belongs to
  // that table.
  EXPECT_EQ(codex_default_model("# c\nmodel = \"gpt-x\"\n[profiles]\nmodel='y'\n"), "gpt-x");
  EXPECT_EQ(codex_default_model("[profiles]\nmodel = \"gpt-x\"\n"), std::nullopt);
  // A key that merely begins with "model" must not match, and an empty value is the same as no
  // default.
  EXPECT_EQ(codex_default_model("model_provider = \"a\"\n model = '' \n"), std::nullopt);
  // The list has to be found after a warning line. The default model goes first in spite of its
  // priority 5, then the lowest priority: "neg" at -2, "a" and "b" tied at 1 and sorted by slug,
  // and "last" with no priority at the end. Hidden entries, the numeric slug and the bare string
  // are left out.
  const std::string output = "WARN: update available\n"
                             R"({"models":[{"slug":"b","priority":1},{"slug":"a","priority":1},{"slug":"last"},)"
                             R"({"slug":"hidden","priority":0,"visibility":"hide"},{"slug":"gpt-x","priority":5},)"
                             R"({"slug":7},"text",{"slug":"neg","priority":-2}]})";
  EXPECT_EQ(parse_codex_models(output, std::string("gpt-x")),
            (std::vector<std::string>{"gpt-x", "neg", "a", "b", "last"}));
  // The default is not offered by itself when the output holds no list.
  EXPECT_TRUE(parse_codex_models("no json", std::string("gpt-x")).empty());
}

TEST(ModelLists, AntigravityLinesAndGeminiNames) {
  // A line counts when it has a tab and a trimmed, non-empty name without blanks before it. That
  // drops the heading, the line starting with a tab and "no-tab", and the order of the output is
  // kept.
  EXPECT_EQ(output_lines("NAME WITH SPACE\tDESC\ngemini-3.8-flash\tfast\r\n\tempty\nno-tab\n claude-x \tok\n"),
            (std::vector<std::string>{"gemini-3.8-flash", "claude-x"}));
  // Names lose their "models/" prefix and are sorted, but not made unique, so "gemini-a" stands
  // twice. Models without generateContent and the bare 5 are skipped.
  json reply = json::parse(R"({"models":[
    {"name":"models/gemini-b","supportedGenerationMethods":["generateContent"]},
    {"name":"models/embed","supportedGenerationMethods":["embedContent"]},
    {"name":"gemini-a","supportedGenerationMethods":["countTokens","generateContent"]},
    {"name":"models/gemini-a","supportedGenerationMethods":["generateContent"]}, 5]})");
  EXPECT_EQ(parse_gemini_models(reply).value(), (std::vector<std::string>{"gemini-a", "gemini-a", "gemini-b"}));
  // A reply without a list is an empty list, not an error.
  EXPECT_TRUE(parse_gemini_models(json::object()).value().empty());
  EXPECT_TRUE(parse_gemini_models(json::parse(R"({"models":[]})")).value().empty());
}

TEST(ModelLists, ReplyRecordsKeepTheirKeyOrder) {
  // The text is compared, not the parsed value, because the order of the keys is what is tested.
  // Missing values are written as null and their keys stay.
  EXPECT_EQ(complete_reply_json(CompleteReply{"t", "m", 1, std::nullopt}).dump(),
            R"({"text":"t","model":"m","inputTokens":1,"outputTokens":null})");
  EXPECT_EQ(cli_status_json(CliStatus{"/p", std::nullopt, true, std::nullopt, {"a"}}).dump(),
            R"({"path":"/p","version":null,"loggedIn":true,"account":null,"models":["a"]})");
}

}  // namespace
}  // namespace quarrow::ai
