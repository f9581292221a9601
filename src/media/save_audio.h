#pragma once
// Saving a copy of archived audio to a file the learner chose.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace quarrow {

// Writes the archived audio `name` to `dest` and returns the number of bytes
// written: the archived bytes unchanged when `dest` ends in ".wav" (any case),
// an MP3 of an archived WAV, or an archived MP3 without its leading ID3 tags.
// The file is written beside `dest` and renamed over it, so a failure leaves
// an existing `dest` as it was.
Result<std::uint64_t> save_audio_as(std::string_view name, const std::filesystem::path& dest);

}  // namespace quarrow
