#include "ai/tts.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "ai/keys.h"
#include "media/audio_archive.h"
#include "media/mp3.h"
#include "media/wav.h"
#include "platform/base64.h"
#include "platform/text.h"

namespace quarrow::ai {
namespace {

using nlohmann::json;

constexpr std::uint32_t k_default_pcm_rate = 24'000;
constexpr std::size_t k_wav_header_bytes = 44;

json voice_config(const std::string& voice) { return {{"prebuiltVoiceConfig", {{"voiceName", voice}}}}; }

// The voice of a speaker: its entry, used as stored, when not blank.
Result<std::string> voice_of(const TtsRequest& request, const std::string& speaker) {
  auto found = request.voices.find(speaker);
  if (found == request.voices.end() || is_blank(found->second))
    return fail("화자 " + speaker + "의 목소리가 정해지지 않았습니다.");
  return found->second;
}

std::vector<std::string> speakers_in_order(const std::vector<const TtsTurn*>& turns) {
  std::vector<std::string> speakers;
  for (const TtsTurn* turn : turns)
    if (std::find(speakers.begin(), speakers.end(), turn->speaker) == speakers.end()) speakers.push_back(turn->speaker);
  return speakers;
}

json one_speaker_body(const std::vector<const TtsTurn*>& turns, const std::string& voice) {
  std::string script;
  for (const TtsTurn* turn : turns) {
    if (!script.empty()) script += "\n\n";
    script += trim_unicode(turn->text);
  }
  return {{"contents", json::array({{{"parts", json::array({{{"text", script}}})}}})},
          {"generationConfig", {{"responseModalities", {"AUDIO"}}, {"speechConfig", {{"voiceConfig", voice_config(voice)}}}}}};
}

json two_speaker_body(const std::vector<const TtsTurn*>& turns, const std::vector<std::pair<std::string, std::string>>& voices) {
  json parts = json::array();
  for (const TtsTurn* turn : turns)
    parts.push_back({{"text", std::string(trim_unicode(turn->text))}, {"speechMetadata", {{"speaker", turn->speaker}}}});
  json speakers = json::array();
  for (const auto& [speaker, voice] : voices) speakers.push_back({{"speaker", speaker}, {"voiceConfig", voice_config(voice)}});
  return {{"contents", json::array({{{"parts", std::move(parts)}}})},
          {"generationConfig",
           {{"responseModalities", {"AUDIO"}},
            {"speechConfig", {{"multiSpeakerVoiceConfig", {{"speakerVoiceConfigs", std::move(speakers)}}}}}}}};
}

// The member `key` of an object, or nullptr.
const json* member(const json* value, const char* key) {
  if (!value || !value->is_object()) return nullptr;
  auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

std::string text_or_empty(const json* value) { return value && value->is_string() ? value->get<std::string>() : ""; }

std::string no_audio_text(const json& reply) {
  const json* candidate = nullptr;
  if (const json* candidates = member(&reply, "candidates"); candidates && candidates->is_array() && !candidates->empty())
    candidate = &(*candidates)[0];
  const json* reason = member(candidate, "finishReason");
  return "Gemini가 음성을 보내지 않았습니다 (" + (reason && reason->is_string() ? reason->get<std::string>() : "알 수 없음") +
         ").";
}

// The first part of the first candidate that carries `inlineData`.
const json* audio_part(const json& reply) {
  const json* candidates = member(&reply, "candidates");
  if (!candidates || !candidates->is_array() || candidates->empty()) return nullptr;
  const json* parts = member(member(&(*candidates)[0], "content"), "parts");
  if (!parts || !parts->is_array()) return nullptr;
  for (const json& part : *parts)
    if (member(&part, "inlineData")) return &part;
  return nullptr;
}

std::uint32_t u32_le(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Whether a WAV holds at least one whole frame of sound. One that cannot be
// read goes on to the converter, whose texts name the fault.
bool wav_has_sound(std::span<const std::uint8_t> wav) {
  auto pcm = read_wav_pcm(wav);
  return !pcm || pcm->samples.size() >= std::size_t{pcm->channels} * 2;
}

}  // namespace

nlohmann::ordered_json tts_reply_json(const TtsReply& reply) {
  nlohmann::ordered_json out;
  out["name"] = reply.name;
  out["duration"] = reply.duration;
  out["words"] = "";
  return out;
}

Result<std::string> tts_model_id(std::string_view model) {
  std::string_view id = trim_unicode(model);
  while (id.starts_with("models/")) id.remove_prefix(7);
  if (id.empty()) return fail("Gemini 음성 모델이 선택되지 않았습니다. 설정 › AI 첨삭 › 음성 엔진에서 골라 주십시오.");
  return std::string(id);
}

Result<json> tts_body(const TtsRequest& request) {
  std::vector<const TtsTurn*> kept;
  for (const TtsTurn& turn : request.turns)
    if (!is_blank(turn.text)) kept.push_back(&turn);
  if (kept.empty()) return fail("읽을 대본이 비어 있습니다.");
  std::vector<std::string> speakers = speakers_in_order(kept);
  if (speakers.size() > 2) return fail("Gemini 음성은 화자를 둘까지만 지원합니다.");
  std::vector<std::pair<std::string, std::string>> voices;
  for (const std::string& speaker : speakers) {
    auto voice = voice_of(request, speaker);
    if (!voice) return fail(voice.error());
    voices.emplace_back(speaker, std::move(*voice));
  }
  return voices.size() == 1 ? one_speaker_body(kept, voices[0].second) : two_speaker_body(kept, voices);
}

std::uint32_t pcm_rate_of(std::string_view mime_type) {
  while (true) {
    auto end = mime_type.find(';');
    std::string_view piece = trim_unicode(mime_type.substr(0, end));
    if (piece.starts_with("rate=")) {
      std::string_view digits = trim_unicode(piece.substr(5));
      if (digits.starts_with('+')) digits.remove_prefix(1);
      std::uint32_t rate = 0;
      bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
      auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rate);
      // A rate of 0 or beyond what a WAV may carry would give no sound and a
      // duration divided by zero: such a piece is unreadable.
      if (all_digits && error == std::errc() && ptr == digits.data() + digits.size() && rate > 0 && rate <= k_max_wav_rate)
        return rate;
    }
    if (end == std::string_view::npos) return k_default_pcm_rate;
    mime_type.remove_prefix(end + 1);
  }
}

std::vector<std::uint8_t> pcm_to_wav(std::span<const std::uint8_t> pcm, std::uint32_t rate) {
  std::vector<std::uint8_t> wav(k_wav_header_bytes + pcm.size());
  std::uint8_t* h = wav.data();
  const auto data_bytes = static_cast<std::uint32_t>(pcm.size());
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, data_bytes + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);
  put_u16(h + 22, 1);
  put_u32(h + 24, rate);
  put_u32(h + 28, rate * 2);
  put_u16(h + 32, 2);
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
  if (!pcm.empty()) std::memcpy(h + k_wav_header_bytes, pcm.data(), pcm.size());
  return wav;
}

Result<SpeechAudio> speech_from_reply(const json& reply) {
  if (const json* reason = member(member(&reply, "promptFeedback"), "blockReason"); reason && reason->is_string())
    return fail("Gemini가 요청을 차단했습니다 (" + reason->get<std::string>() + ").");
  const json* part = audio_part(reply);
  if (!part) return fail(no_audio_text(reply));
  const json* inline_data = member(part, "inlineData");
  auto bytes = base64_decode(text_or_empty(member(inline_data, "data")));
  if (!bytes) return fail("음성 데이터를 읽지 못했습니다: " + bytes.error());
  // Less than one sample is no speech: encoding it would store some bytes of
  // silence and answer with a length of 0.
  if (bytes->size() < 2) return fail(no_audio_text(reply));
  if (bytes->size() > k_wav_header_bytes && std::memcmp(bytes->data(), "RIFF", 4) == 0) {
    if (!wav_has_sound(*bytes)) return fail(no_audio_text(reply));
    std::uint32_t rate = u32_le(bytes->data() + 24);
    double duration = static_cast<double>(bytes->size() - k_wav_header_bytes) * 0.5 / (rate == 0 ? 1 : rate);
    return SpeechAudio{std::move(*bytes), duration};
  }
  std::uint32_t rate = pcm_rate_of(text_or_empty(member(inline_data, "mimeType")));
  double duration = static_cast<double>(bytes->size()) * 0.5 / rate;
  return SpeechAudio{pcm_to_wav(*bytes, rate), duration};
}

Result<TtsReply> ai_tts(const AiState& state, const TtsRequest& request) {
  auto model = tts_model_id(request.model);
  if (!model) return fail(model.error());
  auto key = require_api_key();
  if (!key) return fail(key.error());
  auto body = tts_body(request);
  if (!body) return fail(body.error());
  auto reply = state.gemini_post("/v1beta/models/" + *model + ":generateContent", *key,
                                   body->dump(-1, ' ', false, json::error_handler_t::replace));
  if (!reply) return fail(reply.error());
  auto audio = speech_from_reply(*reply);
  if (!audio) return fail(audio.error());
  auto mp3 = wav_to_mp3(audio->wav);
  if (!mp3) return fail(mp3.error());
  auto name = archive_audio_bytes(*mp3);
  if (!name) return fail(name.error());
  return TtsReply{std::move(*name), audio->duration};
}

}  // namespace quarrow::ai
