// Hostile replies through a real quarrow-headless: Gemini replies nested far
// too deep, model lists that are no lists, speech at rates no speech has or
// without a sample, base64 with misplaced padding, tools that print deep JSON,
// a model list of 300,000 slugs or counts at the largest integer, and a proxy
// in the environment. Every call is answered with its own error text (or its
// answer) in bounded time, and nothing is stored for a failure.
#include <gtest/gtest.h>

#include <limits>
#include <new>

#include "ai/tts.h"
#include "ai_fixtures.h"
#include "media/wav_fixtures.h"
#include "platform/base64.h"
#include "shell/command.h"
#include "support/headless_client.h"
#include "support/proxy_variables.h"

namespace quarrow::ai {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string nested(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

std::string b64(const std::string& bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A speech reply whose audio part carries `data` (already base64) as it stands.
std::string speech_reply(const std::string& data, const std::string& mime) {
  return R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":)" + json(mime).dump() + R"(,"data":")" + data +
         R"("}}]},"finishReason":"STOP"}]})";
}

// A Gemini model list whose one model's methods hold arrays `depth` levels
// deep in all (the list, its model and the methods counted).
std::string model_list(std::size_t depth) {
  return R"({"models":[{"name":"models/a","supportedGenerationMethods":["generateContent",)" + nested(depth - 4) + "]}]}";
}

const std::string k_too_deep = "응답을 해석하지 못했습니다: JSON nested deeper than 128 levels";
const std::string k_unreadable = "음성 데이터를 읽지 못했습니다: ";

class HostileReplies : public ::testing::Test {
 protected:
  using Server = testing::LoopbackServer;

  // Replies are chosen by the request's address: the model id for speech,
  // the page size for model lists.
  Server::Response answer(const Server::Request& request) {
    std::lock_guard lock(mutex_);
    auto found = replies_.find(request.target);
    return found == replies_.end() ? Server::Response{404, "{}"} : Server::Response{200, found->second};
  }
  void reply_at(const std::string& target, std::string body) {
    std::lock_guard lock(mutex_);
    replies_[target] = std::move(body);
  }
  void speech_at(const std::string& model, std::string body) {
    reply_at("/v1beta/models/" + model + ":generateContent", std::move(body));
  }

  void SetUp() override {
    // The keyring's programs are found on the PATH the stand-ins replace.
    const std::string tools = std::getenv("PATH");
    setenv("PATH", outer_path_.c_str(), 1);
    keyring_ = std::make_unique<testing::PrivateKeyring>(bin_.home().root());
    setenv("PATH", tools.c_str(), 1);
    start_core(server_.base());
    ASSERT_EQ(core_->call("ai_set_key", {{"provider", "gemini"}, {"key", "k"}})["ok"], nullptr);
  }
  void TearDown() override { EXPECT_EQ(core_->finish(), 0); }

  // A core (in the environment as it is now) whose Gemini API is at `base`;
  // one that ran before ends first. The key stays in the keyring.
  void start_core(const std::string& base) {
    if (core_) {
      EXPECT_EQ(core_->finish(), 0);
    }
    setenv("QUARROW_GEMINI_BASE_URL", base.c_str(), 1);
    core_ = std::make_unique<testing::HeadlessClient>();
    // Bounded: a hang fails the test after this long (the sanitized build included).
    core_->set_wait_limit(std::chrono::seconds(90));
    unsetenv("QUARROW_GEMINI_BASE_URL");
  }

  json list_models(const std::string& provider) {
    return core_->call("ai_list_models", {{"provider", provider}, {"cliPath", nullptr}});
  }
  json tts(const std::string& model) {
    return core_->call("ai_tts", {{"req", {{"model", model}, {"turns", {{{"speaker", "N"}, {"text", "Hi."}}}}, {"voices", {{"N", "Kore"}}}}}});
  }
  json complete(const std::string& provider) {
    return core_->call("ai_complete", {{"req", {{"provider", provider}, {"model", ""}, {"system", ""}, {"prompt", "p"}}}});
  }
  std::size_t archived_files() const {
    fs::path raw = bin_.home().data_dir() / "raw";
    if (!fs::exists(raw)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(raw), fs::directory_iterator()));
  }

  const std::string outer_path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  testing::StandinBin bin_;
  std::mutex mutex_;
  std::map<std::string, std::string> replies_;
  Server server_{[this](const Server::Request& request) { return answer(request); }};
  std::unique_ptr<testing::PrivateKeyring> keyring_;
  std::unique_ptr<testing::HeadlessClient> core_;
};

TEST_F(HostileReplies, ADeepGeminiModelListIsRefusedAtItsDepth) {
  const std::string target = "/v1beta/models?pageSize=1000";
  reply_at(target, model_list(100000));
  EXPECT_EQ(list_models("gemini")["err"], k_too_deep);
  reply_at(target, model_list(129));
  EXPECT_EQ(list_models("gemini")["err"], k_too_deep);
  reply_at(target, model_list(128));
  EXPECT_EQ(list_models("gemini")["ok"], json({"a"}));
  EXPECT_EQ(core_->call("take_opened_files")["ok"], json::array()) << "the core keeps serving";
}

TEST_F(HostileReplies, AModelListBodyMustBeAnObjectWithAList) {
  const std::string target = "/v1beta/models?pageSize=1000";
  for (const std::string& body : {std::string("null"), std::string("0"), std::string("[]"), std::string(R"({"models":5})"),
                                  std::string(R"({"models":null})"), std::string(R"({"models":{"a":1}})"), nested(128)}) {
    reply_at(target, body);
    auto reply = list_models("gemini");
    ASSERT_TRUE(reply.contains("err")) << body.substr(0, 40) << " gave " << reply.dump();
    EXPECT_TRUE(reply["err"].get<std::string>().starts_with("응답을 해석하지 못했습니다: ")) << reply["err"];
  }
  for (const std::string& body : {std::string("{}"), std::string(R"({"models":[]})"), std::string(R"({"other":[1]})")}) {
    reply_at(target, body);
    EXPECT_EQ(list_models("gemini")["ok"], json::array()) << body;
  }
}

TEST_F(HostileReplies, LoopbackRequestsNeverGoThroughAProxy) {
  // The proxy a variable names could be any host: it would see a plain-http
  // request whole, the key header included.
  Server proxy([](const Server::Request&) { return Server::Response{502, "{}"}; });
  reply_at("/v1beta/models?pageSize=1000", R"({"models":[{"name":"models/a","supportedGenerationMethods":["generateContent"]}]})");
  speech_at("s", speech_reply(b64(std::string(4800, '\x01')), "audio/L16;rate=24000"));
  {
    testing::ProxyVariables variables(proxy.base());
    start_core(server_.base());
  }
  EXPECT_EQ(list_models("gemini")["ok"], json({"a"}));
  EXPECT_TRUE(tts("s").contains("ok"));
  EXPECT_TRUE(proxy.requests().empty()) << proxy.requests()[0].method << " " << proxy.requests()[0].target;
  EXPECT_EQ(server_.requests().size(), 2u);

  // A remote host still goes through the learner's proxy (a tunnel, for https).
  {
    testing::ProxyVariables variables(proxy.base());
    start_core("https://gemini.invalid");
  }
  EXPECT_TRUE(list_models("gemini").contains("err"));
  auto caught = proxy.requests();
  ASSERT_EQ(caught.size(), 1u);
  EXPECT_EQ(caught[0].method, "CONNECT");
  EXPECT_EQ(caught[0].target, "gemini.invalid:443");
}

TEST_F(HostileReplies, SpeechWithoutASampleIsRefusedAndNothingIsArchived) {
  speech_at("some", speech_reply(b64(std::string(4800, '\x01')), "audio/L16;rate=24000"));
  ASSERT_TRUE(tts("some").contains("ok"));
  ASSERT_EQ(archived_files(), 1u);
  const std::string no_audio = "Gemini가 음성을 보내지 않았습니다 (STOP).";
  const std::string header_only = testing::riff(testing::fmt_chunk(1, 24000) + testing::wav_chunk("data", ""));
  ASSERT_EQ(header_only.size(), 44u);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {b64(header_only), "audio/wav"},
      // The type says PCM, but the bytes are a WAV of header only: still no sound.
      {b64(header_only), "audio/L16;rate=24000"},
      {b64(testing::riff(testing::fmt_chunk(2, 16000) + testing::wav_chunk("data", ""))), "audio/wav"},
      {"", "audio/L16;rate=24000"},  // zero bytes of PCM
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    speech_at("empty-" + std::to_string(i), speech_reply(cases[i].first, cases[i].second));
    EXPECT_EQ(tts("empty-" + std::to_string(i))["err"], no_audio) << i;
  }
  EXPECT_EQ(archived_files(), 1u);
}

TEST_F(HostileReplies, TokenCountsStopAtTheLargestCount) {
  const std::string most = std::to_string(std::numeric_limits<std::uint64_t>::max());
  struct Case {
    std::string provider, tool, suffix, out;
    json input, output;
  };
  const std::vector<Case> cases = {
      {"claude-cli", "claude", "out",
       R"({"result":"a","usage":{"input_tokens":)" + most + R"(,"cache_creation_input_tokens":)" + most +
           R"(,"cache_read_input_tokens":)" + most + R"(,"output_tokens":)" + most + "}}",
       std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
      {"claude-cli", "claude", "out", R"({"result":"a","usage":{"input_tokens":1,"cache_read_input_tokens":)" + most + "}}",
       std::numeric_limits<std::uint64_t>::max(), nullptr},
      // A count past the largest is no count the reader holds: it is not reported.
      {"claude-cli", "claude", "out", R"({"result":"a","usage":{"input_tokens":18446744073709551616,"output_tokens":2}})",
       nullptr, 2},
      {"codex-cli", "codex", "exec.out",
       R"({"type":"item.completed","item":{"type":"agent_message","text":"a"}})" "\n"
       R"({"type":"turn.completed","usage":{"input_tokens":)" + most + R"(,"cached_input_tokens":)" + most +
           R"(,"output_tokens":)" + most + R"(,"reasoning_output_tokens":)" + most + "}}\n",
       std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
      {"antigravity-cli", "agy", "out",
       R"({"event":"result","result":{"status":"SUCCESS","response":"a","usage":{"input_tokens":)" + most +
           R"(,"cache_read_tokens":)" + most + R"(,"output_tokens":)" + most + "}}}\n",
       std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    bin_.set(c.tool, c.suffix, c.out);
    auto reply = complete(c.provider);
    ASSERT_TRUE(reply.contains("ok")) << c.out << " gave " << reply.dump();
    EXPECT_EQ(reply["ok"]["inputTokens"], c.input) << c.out;
    EXPECT_EQ(reply["ok"]["outputTokens"], c.output) << c.out;
  }
}

TEST_F(HostileReplies, SpeechRatesOutsideSpeechAreRefusedOrReplaced) {
  // 10 MiB of PCM at "rate=1": the rate is unreadable, so 24 kHz applies.
  const std::string pcm(10u << 20, '\x01');
  speech_at("rate-one", speech_reply(b64(pcm), "audio/L16;codec=pcm;rate=1"));
  auto reply = tts("rate-one");
  ASSERT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 300);
  EXPECT_DOUBLE_EQ(reply["ok"]["duration"].get<double>(), static_cast<double>(pcm.size()) * 0.5 / 24000);
  EXPECT_EQ(archived_files(), 1u);

  // A whole WAV carries its own rate: outside 8,000–192,000 Hz it is refused.
  const std::string tone = testing::tone_pcm(1, 8000, 0.5);
  for (std::uint32_t rate : {1u, 7999u}) {
    speech_at("wav-" + std::to_string(rate),
              speech_reply(b64(testing::riff(testing::fmt_chunk(1, rate) + testing::wav_chunk("data", tone))), "audio/wav"));
    EXPECT_EQ(tts("wav-" + std::to_string(rate))["err"],
              k_unreadable + "WAV의 샘플링 레이트 " + std::to_string(rate) + " Hz가 8000–192000 Hz 범위 밖입니다.");
  }
  speech_at("wav-8000", speech_reply(b64(testing::riff(testing::fmt_chunk(1, 8000) + testing::wav_chunk("data", tone))),
                                     "audio/wav"));
  EXPECT_TRUE(tts("wav-8000").contains("ok"));
  EXPECT_EQ(archived_files(), 2u);
}

TEST_F(HostileReplies, Base64OfSpeechIsReadStrictly) {
  const std::string no_audio = "Gemini가 음성을 보내지 않았습니다 (STOP).";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AB=C", k_unreadable + "invalid base64 padding"},
      {"AAAA====", k_unreadable + "invalid base64 padding"},
      {"====", k_unreadable + "invalid base64 padding"},
      {"A===", k_unreadable + "invalid base64 padding"},
      {"AA=A", k_unreadable + "invalid base64 padding"},
      {"AAAA=", k_unreadable + "invalid base64 length"},
      {"AAA", k_unreadable + "invalid base64 length"},
      {"AA-_", k_unreadable + "invalid base64 text"},  // the URL alphabet
      {" AAA", k_unreadable + "invalid base64 text"},
      {"AAA\\n", k_unreadable + "invalid base64 text"},
      {"", no_audio},      // no audio at all
      {"AA==", no_audio},  // one byte: less than a sample
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    speech_at("pad-" + std::to_string(i), speech_reply(cases[i].first, "audio/L16;rate=24000"));
    EXPECT_EQ(tts("pad-" + std::to_string(i))["err"], cases[i].second) << cases[i].first;
  }
  speech_at("pad-ok", speech_reply("AAA=", "audio/L16;rate=24000"));
  EXPECT_TRUE(tts("pad-ok").contains("ok"));
  EXPECT_EQ(archived_files(), 1u);
}

TEST_F(HostileReplies, SpeechRepliesNestedDeeperThanTheReaderAllowsAreRefused) {
  auto deep_speech = [](std::size_t depth) {
    // The reply object and its "x" array count as two levels.
    return R"({"x":)" + nested(depth - 1) + R"(,"candidates":[]})";
  };
  speech_at("deep", deep_speech(100000));
  speech_at("deep-129", deep_speech(129));
  speech_at("deep-128", deep_speech(128));
  for (const char* model : {"deep", "deep-129"})
    EXPECT_TRUE(tts(model)["err"].get<std::string>().starts_with("응답을 해석하지 못했습니다: ")) << model;
  EXPECT_EQ(tts("deep-128")["err"], "Gemini가 음성을 보내지 않았습니다 (알 수 없음).");
  EXPECT_EQ(archived_files(), 0u);
}

TEST_F(HostileReplies, TheSpeechModelIdIsOnePathSegment) {
  speech_at("..%2F..%2Fevil%3Fx%3D1%23", speech_reply("", "audio/L16"));
  EXPECT_EQ(tts("../../evil?x=1#")["err"], "Gemini가 음성을 보내지 않았습니다 (STOP).");
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1beta/models/..%2F..%2Fevil%3Fx%3D1%23:generateContent");
}

TEST_F(HostileReplies, ToolsPrintingDeepJsonGetTheNoResultText) {
  const std::string deep = nested(100000);
  bin_.set("claude", "out", R"({"result":)" + deep + "}");
  EXPECT_TRUE(complete("claude-cli")["err"].get<std::string>().starts_with("Claude Code가 결과를 돌려주지 않았습니다 (종료 코드 0)."));
  bin_.set("codex", "exec.out", R"({"type":"item.completed","item":)" + deep + "}\n");
  EXPECT_TRUE(complete("codex-cli")["err"].get<std::string>().starts_with("Codex CLI가 결과를 돌려주지 않았습니다 (종료 코드 0)."));
  bin_.set("agy", "out", R"({"event":"result","result":)" + deep + "}\n");
  EXPECT_TRUE(complete("antigravity-cli")["err"].get<std::string>().starts_with("Antigravity CLI가 결과를 돌려주지 않았습니다"));
  bin_.set("codex", "debug.out", R"({"models":[{"slug":"a","x":)" + deep + "}]}");
  EXPECT_TRUE(list_models("codex-cli")["err"].get<std::string>().starts_with("Codex CLI가 모델 목록을 주지 않았습니다."));
}

TEST_F(HostileReplies, ACodexListOf300000SlugsIsReadInItsOrder) {
  constexpr int k_slugs = 300000;
  std::string list = R"({"models":[)";
  // Distinct slugs in falling order, each given twice: the list holds each once, rising.
  for (int i = k_slugs - 1; i >= 0; --i)
    for (int copy = 0; copy < 2; ++copy) list += R"({"slug":"m)" + std::to_string(1000000 + i) + R"(","priority":1},)";
  list.back() = ']';
  list += "}";
  bin_.set("codex", "debug.out", list);
  auto reply = list_models("codex-cli");
  ASSERT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 300);
  ASSERT_EQ(reply["ok"].size(), static_cast<std::size_t>(k_slugs));
  EXPECT_EQ(reply["ok"][0], "m1000000");
  EXPECT_EQ(reply["ok"][k_slugs - 1], "m" + std::to_string(1000000 + k_slugs - 1));
}

TEST(CommandThreads, WhatTheWorkThrowsAnswersTheCall) {
  auto reply = reply_guarded("ai_tts", []() -> CommandReply { throw std::bad_alloc(); });
  EXPECT_EQ(reply.error, "ai_tts: std::bad_alloc");
  reply = reply_guarded("ai_tts", []() -> CommandReply { throw 7; });
  EXPECT_EQ(reply.error, "ai_tts: unknown exception");
  EXPECT_EQ(reply_guarded("ai_tts", [] { return CommandReply::of(1); }).value, 1);
}

}  // namespace
}  // namespace quarrow::ai
