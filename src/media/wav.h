#pragma once
// Reading 16-bit PCM out of RIFF/WAVE bytes, and doubling its sample rate.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/result.h"

namespace quarrow {

// 16-bit signed little-endian samples, interleaved by channel.
struct PcmView {
  std::span<const std::uint8_t> samples;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
};

inline constexpr std::uint32_t k_max_wav_rate = 192'000;

// The PCM of the first "data" chunk, read with the last "fmt " chunk before
// it; the view points into `wav`. Errors are the texts shown to the learner.
Result<PcmView> read_wav_pcm(std::span<const std::uint8_t> wav);

// The same sound at twice the rate: after every frame an interpolated one (the
// average of it and the next frame; after the last frame a copy of it).
// Trailing bytes short of a whole frame are dropped.
std::vector<std::uint8_t> double_pcm_rate(const PcmView& pcm);

}  // namespace quarrow
