#include "ai/audio_eval.h"

#include <cctype>
#include <cmath>

#include "ai/keys.h"
#include "ai/providers.h"
#include "media/audio_archive.h"
#include "platform/base64.h"
#include "platform/huge_pages.h"
#include "platform/text.h"

namespace quarrow::ai {
namespace {

using nlohmann::json;

constexpr std::string_view k_models_prefix = "models/";

std::optional<std::uint64_t> token_count(const json& usage, const char* key) {
  if (!usage.is_object() || !usage.contains(key)) return std::nullopt;
  const json& value = usage[key];
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    return n >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(n)) : std::nullopt;
  }
  if (value.is_number_float()) {
    double n = value.get<double>();
    // 1e18 keeps the conversion exact and in range.
    if (std::isfinite(n) && n >= 0 && n < 1e18 && std::floor(n) == n) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

std::string answer_text(const json& reply) {
  const json::json_pointer at("/candidates/0/content/parts");
  if (!reply.is_object() || !reply.contains(at) || !reply.at(at).is_array()) return {};
  std::string text;
  for (const json& part : reply.at(at))
    if (part.is_object() && part.contains("text") && part["text"].is_string()) text += part["text"].get<std::string>();
  return text;
}

// The model id as one path segment: anything but unreserved characters is escaped.
std::string path_segment(std::string_view id) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : id) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += k_hex[c >> 4];
      out += k_hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string bare_model_id(std::string model) {
  while (model.starts_with(k_models_prefix)) model.erase(0, k_models_prefix.size());
  return model;
}

std::string audio_request_body(const std::string& mime_type, std::span<const std::uint8_t> audio, const AudioRequest& request) {
  // The same text as dumping the whole body as one JSON value (keys in sorted
  // order), but the megabytes of base64 are written once, straight into the
  // body: they need no escaping, and the JSON writer would copy and scan them.
  auto text = [](const std::string& value) { return json(value).dump(-1, ' ', false, json::error_handler_t::replace); };
  const std::string head = R"({"contents":[{"parts":[{"inline_data":{"data":")";
  const std::string middle = R"(","mime_type":)" + text(mime_type) + R"(}},{"text":)" + text(request.prompt) +
                             R"(}],"role":"user"}],"systemInstruction":{"parts":[{"text":)" + text(request.system) + "}]}}";
  std::string body;
  reserve_large(body, head.size() + 4 * ((audio.size() + 2) / 3) + middle.size());
  body += head;
  base64_encode_append(audio, body);
  body += middle;
  return body;
}

Result<CompleteReply> read_audio_reply(const json& reply, const std::string& model_id) {
  const json::json_pointer block("/promptFeedback/blockReason");
  if (reply.is_object() && reply.contains(block) && reply.at(block).is_string())
    return fail("Gemini가 요청을 차단했습니다 (" + reply.at(block).get<std::string>() + ").");
  CompleteReply answer{answer_text(reply), model_id, std::nullopt, std::nullopt};
  if (reply.is_object() && reply.contains("usageMetadata")) {
    answer.input_tokens = token_count(reply["usageMetadata"], "promptTokenCount");
    answer.output_tokens = token_count(reply["usageMetadata"], "candidatesTokenCount");
  }
  if (is_blank(answer.text)) return fail("녹음에서 말소리를 알아듣지 못했습니다. 마이크를 확인하고 다시 녹음해 주십시오.");
  return answer;
}

Result<CompleteReply> ai_audio(const AiState& state, const AudioRequest& request) {
  auto resolved = resolve_archived_audio(request.name);
  if (!resolved) return fail(resolved.error());
  auto bytes = read_archived_file(resolved->path);
  if (!bytes) return fail("녹음 파일을 찾을 수 없습니다.");
  if (request.provider != k_gemini) return fail("음성은 Gemini로만 보낼 수 있습니다.");
  if (is_blank(request.model)) return fail("음성 모델이 비어 있습니다. 설정 › AI › 음성에서 모델을 고르세요.");
  auto key = require_api_key();
  if (!key) return fail(key.error());
  const std::string model_id = bare_model_id(request.model);
  const std::string body = audio_request_body(resolved->mime_type, *bytes, request);
  bytes.reset();
  auto reply = state.gemini_post("/v1beta/models/" + path_segment(model_id) + ":generateContent", *key, body);
  if (!reply) return fail(reply.error());
  return read_audio_reply(*reply, model_id);
}

}  // namespace quarrow::ai
