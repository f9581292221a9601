#include "ai/tts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>

#include <simdjson.h>

#include "ai/keys.h"
#include "media/audio_archive.h"
#include "media/mp3.h"
#include "media/wav.h"
#include "platform/base64.h"
#include "platform/bytes.h"
#include "platform/huge_pages.h"
#include "platform/json_parse.h"
#include "platform/text.h"

namespace quarrow::ai {
namespace {

using nlohmann::json;

constexpr std::uint32_t k_default_pcm_rate = 24'000;
// The rates a speech reply may carry; the sizes of the WAV and the MP3 follow
// from the rate, so one outside them is refused before anything is reserved.
constexpr std::uint32_t k_min_speech_rate = 8'000;
constexpr std::uint32_t k_max_speech_rate = k_max_wav_rate;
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

// The text at a JSON pointer, or none when it is missing or not a text.
std::optional<std::string_view> text_at(simdjson::dom::element value, std::string_view pointer) {
  std::string_view text;
  if (value.at_pointer(pointer).get(text) != simdjson::SUCCESS) return std::nullopt;
  return text;
}

std::string no_audio_text(simdjson::dom::element reply) {
  auto reason = text_at(reply, "/candidates/0/finishReason");
  return "Gemini가 음성을 보내지 않았습니다 (" + std::string(reason.value_or("알 수 없음")) + ").";
}

// The first part of the first candidate that is an object with `inlineData`.
std::optional<simdjson::dom::element> audio_part(simdjson::dom::element reply) {
  simdjson::dom::array parts;
  if (reply.at_pointer("/candidates/0/content/parts").get(parts) != simdjson::SUCCESS) return std::nullopt;
  for (simdjson::dom::element part : parts) {
    simdjson::dom::object object;
    if (part.get(object) == simdjson::SUCCESS && object["inlineData"].error() == simdjson::SUCCESS) return part;
  }
  return std::nullopt;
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

bool is_speech_rate(std::uint32_t rate) { return rate >= k_min_speech_rate && rate <= k_max_speech_rate; }

// Why a WAV reply's rate is refused: the rate of its format, which sizes the
// conversion, outside the speech rates. A WAV that cannot be read goes on to
// the converter, whose texts name the fault.
std::optional<std::string> wav_rate_fault(std::span<const std::uint8_t> wav) {
  auto pcm = read_wav_pcm(wav);
  if (!pcm || is_speech_rate(pcm->rate)) return std::nullopt;
  return "WAV의 샘플링 레이트 " + std::to_string(pcm->rate) + " Hz가 " + std::to_string(k_min_speech_rate) + "–" +
         std::to_string(k_max_speech_rate) + " Hz 범위 밖입니다.";
}

std::string unreadable_audio_text(std::string_view reason) { return "음성 데이터를 읽지 못했습니다: " + std::string(reason); }

// The simdjson parser bounded to the nesting the program's own JSON reader allows.
simdjson::error_code bound_nesting(simdjson::dom::parser& parser, std::size_t size) {
  if (parser.max_depth() == k_max_json_depth && parser.capacity() >= size) return simdjson::SUCCESS;
  return parser.allocate(std::max(size, parser.capacity()), k_max_json_depth);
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
      // A rate outside what speech is sent at (0 would also divide the
      // duration by zero, 1 would make the MP3 thousands of times the PCM):
      // such a piece is unreadable.
      if (all_digits && error == std::errc() && ptr == digits.data() + digits.size() && is_speech_rate(rate)) return rate;
    }
    if (end == std::string_view::npos) return k_default_pcm_rate;
    mime_type.remove_prefix(end + 1);
  }
}

void put_wav_header(std::uint8_t* h, std::uint32_t data_bytes, std::uint32_t rate) {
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
}

Result<SpeechAudio> speech_from_reply(const std::string& body, Bytes room) {
  // The audio makes the reply megabytes long; this decoder reads the long
  // text in wide steps, and in place when the body has room after its end.
  // Its buffers are kept for the next synthesis (a set is spoken passage by
  // passage), since filling fresh memory costs more than the decoding.
  static std::mutex kept_mutex;
  static simdjson::dom::parser kept_parser;
  std::unique_lock kept(kept_mutex, std::try_to_lock);
  simdjson::dom::parser own_parser;
  simdjson::dom::parser& parser = kept ? kept_parser : own_parser;
  simdjson::dom::element reply;
  if (auto error = bound_nesting(parser, body.size()); error != simdjson::SUCCESS)
    return fail(undecodable_reply_text(simdjson::error_message(error)));
  if (auto error = parser.parse(body).get(reply); error != simdjson::SUCCESS)
    return fail(undecodable_reply_text(simdjson::error_message(error)));
  if (auto reason = text_at(reply, "/promptFeedback/blockReason"))
    return fail("Gemini가 요청을 차단했습니다 (" + std::string(*reason) + ").");
  auto part = audio_part(reply);
  if (!part) return fail(no_audio_text(reply));
  // Decoded right behind the room for a WAV header, so raw PCM is not copied again.
  std::string_view data = text_at(*part, "/inlineData/data").value_or("");
  SpeechAudio audio{std::move(room), 0};
  audio.wav.clear();
  if (audio.wav.capacity() < k_wav_header_bytes + 3 * (data.size() / 4)) {
    Bytes().swap(audio.wav);
    reserve_large(audio.wav, k_wav_header_bytes + 3 * (data.size() / 4));
  }
  audio.wav.resize(k_wav_header_bytes);
  if (auto decoded = base64_decode_append(data, audio.wav); !decoded)
    return fail(unreadable_audio_text(decoded.error()));
  const std::size_t sound_bytes = audio.wav.size() - k_wav_header_bytes;
  const std::uint8_t* sound = audio.wav.data() + k_wav_header_bytes;
  // Less than one sample is no speech: encoding it would store some bytes of
  // silence and answer with a length of 0.
  if (sound_bytes < 2) return fail(no_audio_text(reply));
  // A WAV of header only is still a WAV (one without sound), never 44 bytes of PCM.
  if (sound_bytes >= k_wav_header_bytes && std::memcmp(sound, "RIFF", 4) == 0) {
    audio.wav.erase(audio.wav.begin(), audio.wav.begin() + k_wav_header_bytes);
    if (!wav_has_sound(audio.wav)) return fail(no_audio_text(reply));
    if (auto fault = wav_rate_fault(audio.wav)) return fail(unreadable_audio_text(*fault));
    std::uint32_t rate = u32_le(audio.wav.data() + 24);
    audio.duration = static_cast<double>(sound_bytes - k_wav_header_bytes) * 0.5 / (rate == 0 ? 1 : rate);
    return audio;
  }
  std::uint32_t rate = pcm_rate_of(text_at(*part, "/inlineData/mimeType").value_or(""));
  put_wav_header(audio.wav.data(), static_cast<std::uint32_t>(sound_bytes), rate);
  audio.duration = static_cast<double>(sound_bytes) * 0.5 / rate;
  return audio;
}

Result<TtsReply> ai_tts(const AiState& state, const TtsRequest& request) {
  auto model = tts_model_id(request.model);
  if (!model) return fail(model.error());
  auto key = require_api_key();
  if (!key) return fail(key.error());
  auto body = tts_body(request);
  if (!body) return fail(body.error());
  auto reply = state.gemini_post_text("/v1beta/models/" + path_segment(*model) + ":generateContent", *key,
                                      body->dump(-1, ' ', false, json::error_handler_t::replace));
  if (!reply) return fail(reply.error());
  // The decoded speech's memory is kept for the next synthesis, as the
  // decoder's is: filling fresh memory costs more than the decoding.
  static std::mutex kept_mutex;
  static Bytes kept_wav;
  std::unique_lock kept(kept_mutex, std::try_to_lock);
  auto audio = speech_from_reply(*reply, kept ? std::move(kept_wav) : Bytes());
  if (!audio) return fail(audio.error());
  auto mp3 = wav_to_mp3(audio->wav);
  if (kept) kept_wav = std::move(audio->wav);
  if (!mp3) return fail(mp3.error());
  auto name = archive_audio_bytes(*mp3);
  if (!name) return fail(name.error());
  return TtsReply{std::move(*name), audio->duration};
}

}  // namespace quarrow::ai
