// Spoken-answer evaluation through a real quarrow-headless: a recording saved
// in the archive, the key in a private keyring, and a loopback Gemini server.
#include <gtest/gtest.h>

#include "ai/audio_eval.h"
#include "ai_fixtures.h"
#include "media/media_fixtures.h"
#include "platform/base64.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

using nlohmann::json;

// Builds a request with all five fields filled in, so that a check can vary provider, model or
// name alone.
json audio_request(const std::string& provider, const std::string& model, const std::string& name) {
  return {{"req", {{"provider", provider}, {"model", model}, {"name", name}, {"system", "rate it"}, {"prompt", "the task"}}}};
}

// Replies by the model named in the request path.
LoopbackServer::Response gemini_reply(const LoopbackServer::Request& request) {
  // The slash before and the colon after make the whole path segment match: "blocked" is found in
  // "/v1beta/models/blocked:generateContent" but would not be found in a longer model name.
  auto has = [&](const char* model) { return request.target.find(std::string("/models/") + model + ":") != std::string::npos; };
  // The text is split around a part that has no text, so the caller must skip that part and join
  // the other two into {"transcript": "hi"}.
  if (has("two-parts"))
    return {200, R"({"candidates":[{"content":{"parts":[{"text":"{\"transcript\":"},{"thought":true},{"text":" \"hi\"}"}]}}],
                    "usageMetadata":{"promptTokenCount":1200,"candidatesTokenCount":80}})"};
  if (has("no-usage")) return {200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})"};
  // Neither a negative nor a fractional number is a token count; the test expects null for both
  // while the text is still returned.
  if (has("odd-counts"))
    return {200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}],
                    "usageMetadata":{"promptTokenCount":-3,"candidatesTokenCount":2.5}})"};
  if (has("finish-only")) return {200, R"({"candidates":[{"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":9}})"};
  if (has("blank-text")) return {200, R"({"candidates":[{"content":{"parts":[{"text":" \n "}]}}]})"};
  if (has("blocked")) return {200, R"({"promptFeedback":{"blockReason":"SAFETY"}})"};
  if (has("forbidden")) return {403, R"({"error":{"message":"denied"}})"};
  return {404, R"({"error":{"message":"unknown model"}})"};
}

// Walks one headless process through the refusals that need no network, then one full request,
// then the other replies. The order matters: the key is saved only after the missing-key case has
// been checked, and the request count is compared before further calls add to it.
TEST(AiAudio, ChecksRequestAndReplies) {
  TempHome home;
  LoopbackServer server(gemini_reply);
  PrivateKeyring keyring(home.root());
  // Set before the client is built and removed straight after, so the address is in the
  // environment only during its start.
  setenv("QUARROW_GEMINI_BASE_URL", server.base().c_str(), 1);
  HeadlessClient core;
  core.set_wait_limit(std::chrono::seconds(60));
  unsetenv("QUARROW_GEMINI_BASE_URL");

  // An odd length, so the base64 text ends in padding.
  const std::string wav = fake_audio("wav", 1001, 7);
  const std::string name = core.call_bytes("save_recording", wav)["ok"];
  const std::string mp3 = fake_audio("mp3", 500, 8);
  const std::string sample = core.call_bytes("archive_sample_audio", mp3)["ok"];
  // Has the form of an archive name but was never saved, so it passes the name check and fails at
  // the file lookup.
  const std::string missing = "aud-0123456789abcdef0123456789abcdef.wav";

  // The order of the checks: name, file, provider, model, key.
  const std::vector<std::pair<json, std::string>> checks = {
      {audio_request("claude-cli", "m", "clip.wav"), "보관된 음성 파일 이름이 아닙니다."},
      {audio_request("claude-cli", "m", missing), "녹음 파일을 찾을 수 없습니다."},
      {audio_request("claude-cli", "m", name), "음성은 Gemini로만 보낼 수 있습니다."},
      {audio_request("Gemini", "m", name), "음성은 Gemini로만 보낼 수 있습니다."},
      {audio_request("gemini", " \t\u3000", name), "음성 모델이 비어 있습니다. 설정 › AI › 음성에서 모델을 고르세요."},
      {audio_request("gemini", "two-parts", name), "Gemini API 키가 없습니다. 설정 › AI › 음성에서 키를 저장하세요."},
  };
  // Each request passes the checks before the one it is meant to fail, and the early ones also
  // break a later rule. "clip.wav" with claude-cli, for instance, must report the name and not the
  // provider, which pins the order.
  for (const auto& [request, error] : checks) EXPECT_EQ(core.call("ai_audio", request)["err"], error) << request.dump();
  // All the refusals above must come before anything is sent.
  EXPECT_TRUE(server.requests().empty());
  // A field absent from the request is refused while the arguments are read, with a different
  // message from that of a blank model.
  EXPECT_EQ(core.call("ai_audio", {{"req", {{"provider", "gemini"}}}})["err"],
            "invalid args `model` for command `ai_audio`: command ai_audio missing required key model");

  ASSERT_EQ(core.call("ai_set_key", {{"provider", "gemini"}, {"key", "secret-key"}})["ok"], nullptr);
  // The doubled prefix must be dropped: both the reply and the request path below carry just
  // "two-parts".
  auto reply = core.call("ai_audio", audio_request("gemini", "models/models/two-parts", name));
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  EXPECT_EQ(reply["ok"], json({{"text", "{\"transcript\": \"hi\"}"}, {"model", "two-parts"}, {"inputTokens", 1200}, {"outputTokens", 80}}));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1beta/models/two-parts:generateContent");
  EXPECT_NE(requests[0].headers.find("x-goog-api-key: secret-key"), std::string::npos);
  json body = json::parse(requests[0].body);
  EXPECT_EQ(body["systemInstruction"], json({{"parts", {{{"text", "rate it"}}}}}));
  ASSERT_EQ(body["contents"].size(), 1u);
  EXPECT_EQ(body["contents"][0]["role"], "user");
  // The recording comes first and the task text second; the checks below rely on these positions.
  const json& parts = body["contents"][0]["parts"];
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]["inline_data"]["mime_type"], "audio/wav");
  const std::string data = parts[0]["inline_data"]["data"];
  // Base64 pads with "=" when the byte count is not a multiple of three, so this shows the padding
  // is sent and not stripped.
  EXPECT_TRUE(data.ends_with("=")) << data.substr(data.size() - 4);
  auto decoded = base64_decode(data);
  ASSERT_TRUE(decoded);
  // Decoding back to the saved bytes proves the recording travels unchanged.
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), wav);
  EXPECT_EQ(parts[1], json({{"text", "the task"}}));

  // An archived MP3 goes with its own type.
  EXPECT_EQ(core.call("ai_audio", audio_request("gemini", "no-usage", sample))["ok"]["text"], "ok");
  // back() is the request just made, since the calls run one after another.
  EXPECT_EQ(json::parse(server.requests().back().body)["contents"][0]["parts"][0]["inline_data"]["mime_type"], "audio/mpeg");

  // An empty err marks a case that must succeed with ok; otherwise only the error text is compared
  // and ok stays null.
  struct Case {
    std::string model;
    json ok;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no-usage", {{"text", "ok"}, {"model", "no-usage"}, {"inputTokens", nullptr}, {"outputTokens", nullptr}}, ""},
      {"odd-counts", {{"text", "ok"}, {"model", "odd-counts"}, {"inputTokens", nullptr}, {"outputTokens", nullptr}}, ""},
      {"finish-only", nullptr, "녹음에서 말소리를 알아듣지 못했습니다. 마이크를 확인하고 다시 녹음해 주십시오."},
      {"blank-text", nullptr, "녹음에서 말소리를 알아듣지 못했습니다. 마이크를 확인하고 다시 녹음해 주십시오."},
      {"blocked", nullptr, "Gemini가 요청을 차단했습니다 (SAFETY)."},
      {"forbidden", nullptr, "API 키가 올바르지 않거나 권한이 없습니다. (denied)"},
      {"a/b?c", nullptr, "모델 또는 주소를 찾을 수 없습니다. 모델 이름을 확인해 주십시오. (unknown model)"},
  };
  for (const auto& c : cases) {
    // The recording stays the same, so the model name alone selects the server's reply. "a/b?c"
    // matches none of them and gets the 404.
    auto answer = core.call("ai_audio", audio_request("gemini", c.model, name));
    if (c.err.empty()) EXPECT_EQ(answer["ok"], c.ok) << c.model << answer.dump();
    else EXPECT_EQ(answer["err"], c.err) << c.model << answer.dump();
  }
  // A model id cannot leave its path segment.
  EXPECT_EQ(server.requests().back().target, "/v1beta/models/a%2Fb%3Fc:generateContent");
  EXPECT_EQ(core.finish(), 0);
}

// Compares the dumped string because equality of json objects ignores key order. It also shows
// that a whole number written as 3.0 counts as 3 and that a missing prompt count becomes null.
TEST(AiAudio, ReplyKeysInThePagesOrder) {
  auto reply = ai::read_audio_reply(json::parse(R"({"candidates":[{"content":{"parts":[{"text":"a"}]}}],
                                                    "usageMetadata":{"candidatesTokenCount":3.0}})"),
                                    "m");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(ai::complete_reply_json(*reply).dump(), R"({"text":"a","model":"m","inputTokens":null,"outputTokens":3})");
  // Only prefixes at the start are removed, however often they repeat; the later "models/" belongs
  // to the id and stays.
  EXPECT_EQ(ai::bare_model_id("models/models/x/models/"), "x/models/");
}

}  // namespace
}  // namespace quarrow::testing
