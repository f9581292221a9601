#pragma once
// Speech synthesis: a script of one or two speakers sent to a Gemini speech
// model, the spoken PCM turned into WAV, then MP3, and stored in the audio
// archive under its content name.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/gemini_client.h"
#include "platform/result.h"

namespace quarrow::ai {

struct TtsTurn {
  std::string speaker;
  std::string text;
};

struct TtsRequest {
  std::vector<TtsTurn> turns;
  std::map<std::string, std::string> voices;  // speaker name → prebuilt voice name
  std::string model;
};

struct TtsReply {
  std::string name;      // archived name of the MP3
  double duration = 0;   // seconds of synthesised PCM
};

// Keys in the order name, duration, words (always "").
nlohmann::ordered_json tts_reply_json(const TtsReply& reply);

// The model id without blanks and leading "models/", or the text asking for one.
Result<std::string> tts_model_id(std::string_view model);

// The generateContent body for the non-blank turns: one text part and one
// voice for a single speaker, one part per turn and a voice per speaker for two.
Result<nlohmann::json> tts_body(const TtsRequest& request);

// The sample rate named by a "rate=" parameter of the MIME type, or 24000
// when none is readable (rates outside 8,000–192,000 Hz included).
std::uint32_t pcm_rate_of(std::string_view mime_type);

struct SpeechAudio {
  std::vector<std::uint8_t> wav;
  double duration = 0;
};

// The audio of a generateContent reply (its JSON text) as WAV, with its
// length; the decoding, refusal or no-audio texts when it carries no sound.
// The WAV is written into `room` (emptied first), so memory kept from an
// earlier synthesis is used again.
Result<SpeechAudio> speech_from_reply(const std::string& reply, std::vector<std::uint8_t> room = {});

// The whole synthesis: checks, request, reply, MP3 and archive. Nothing is
// stored unless every step succeeds.
Result<TtsReply> ai_tts(const AiState& state, const TtsRequest& request);

}  // namespace quarrow::ai
