#pragma once
// Spoken-answer evaluation: an archived recording sent inline with a system and
// a user prompt to a Gemini model, and its text answer read back in the form
// of a text completion.
#include <string>

#include <nlohmann/json.hpp>

#include "ai/completion.h"
#include "ai/gemini_client.h"
#include "platform/result.h"

namespace quarrow::ai {

struct AudioRequest {
  std::string provider;
  std::string model;
  std::string name;
  std::string system;
  std::string prompt;
};

// The model id addressed: every leading "models/" removed, nothing trimmed.
std::string bare_model_id(std::string model);

// The generateContent body around the audio's base64 text: system instruction,
// then the audio part before the prompt text, as one JSON value with its keys
// in sorted order.
struct AudioBodyParts {
  std::string head;  // up to the base64 text
  std::string tail;  // after it
};
AudioBodyParts audio_body_parts(const std::string& mime_type, const AudioRequest& request);

// The answer text and token counts of a generateContent reply, or the refusal and no-speech texts.
Result<CompleteReply> read_audio_reply(const Json& reply, const std::string& model_id);

// The whole command: checks in order, the key, the request, the reply.
Result<CompleteReply> ai_audio(const AiState& state, const AudioRequest& request);

}  // namespace quarrow::ai
