#pragma once
// MP3 through LAME, in memory: CBR 64 kbit/s at the PCM's channels and rate.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/wav.h"
#include "platform/result.h"

namespace quarrow {

inline constexpr int k_mp3_kbps = 64;

// The bytes after the leading ID3v2 tags; fewer than 10 bytes stay as they are.
std::span<const std::uint8_t> strip_id3_tags(std::span<const std::uint8_t> bytes);

// "MP3 변환 실패 ({step}): {err}".
std::string mp3_step_error(std::string_view step, std::string_view err);

// Encodes the PCM, fed to the encoder one second at a time. A rate that MP3
// lacks is resampled by the encoder to the nearest one it has.
Result<std::vector<std::uint8_t>> encode_mp3(const PcmView& pcm);

// Reads the WAV and encodes it; when the encoder refuses the PCM it is tried
// once more at twice the rate. Errors are the texts shown to the learner.
Result<std::vector<std::uint8_t>> wav_to_mp3(std::span<const std::uint8_t> wav);

}  // namespace quarrow
