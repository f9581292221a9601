#pragma once
// WAV files built chunk by chunk, and a reader of MP3 frame headers, so the
// conversion tests can state what they feed in and check what comes out.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarrow::testing {

inline void put_u16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void put_u32(std::string& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// A chunk with its pad byte; `declared` overrides the size field.
inline std::string wav_chunk(const std::string& id, const std::string& data,
                             std::optional<std::uint32_t> declared = std::nullopt) {
  std::string out = id;
  put_u32(out, declared.value_or(static_cast<std::uint32_t>(data.size())));
  out += data;
  if (data.size() % 2) out += '\0';
  return out;
}

inline std::string fmt_chunk(unsigned channels, std::uint32_t rate, unsigned bits = 16, unsigned format = 1) {
  std::string data;
  put_u16(data, format);
  put_u16(data, channels);
  put_u32(data, rate);
  put_u32(data, rate * channels * bits / 8);
  put_u16(data, channels * bits / 8);
  put_u16(data, bits);
  return wav_chunk("fmt ", data);
}

inline std::string riff(const std::string& chunks) {
  std::string out = "RIFF";
  put_u32(out, static_cast<std::uint32_t>(chunks.size() + 4));
  return out + "WAVE" + chunks;
}

// A tone of `seconds` with a different pitch per channel, 16-bit samples.
inline std::string tone_pcm(unsigned channels, std::uint32_t rate, double seconds) {
  std::string out;
  auto frames = static_cast<std::size_t>(rate * seconds);
  for (std::size_t f = 0; f < frames; ++f) {
    for (unsigned c = 0; c < channels; ++c) {
      double v = std::sin(2 * M_PI * (330.0 + 110.0 * c) * static_cast<double>(f) / rate);
      put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 12000)));
    }
  }
  return out;
}

inline std::string tone_wav(unsigned channels, std::uint32_t rate, double seconds) {
  return riff(fmt_chunk(channels, rate) + wav_chunk("data", tone_pcm(channels, rate, seconds)));
}

struct Mp3Frame {
  int layer;  // 1, 2 or 3
  int kbps;
  int rate;
  int samples;
  std::size_t length;
};

// The frame header at `at`, or none when there is no valid one.
inline std::optional<Mp3Frame> mp3_frame_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size() || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) return std::nullopt;
  int version = (b[at + 1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
  int layer_bits = (b[at + 1] >> 1) & 3;
  int bitrate_index = b[at + 2] >> 4;
  int rate_index = (b[at + 2] >> 2) & 3;
  int padding = (b[at + 2] >> 1) & 1;
  if (version == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) {
    return std::nullopt;
  }
  static const int mpeg1_l3[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int mpeg2_l3[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int rates[] = {44100, 48000, 32000};
  int layer = 4 - layer_bits;
  if (layer != 3) return Mp3Frame{layer, 0, 0, 0, 0};
  int kbps = version == 3 ? mpeg1_l3[bitrate_index] : mpeg2_l3[bitrate_index];
  int rate = rates[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  int samples = version == 3 ? 1152 : 576;
  std::size_t length = static_cast<std::size_t>(samples / 8 * kbps * 1000 / rate + padding);
  return Mp3Frame{layer, kbps, rate, samples, length};
}

// Every frame from the start to the end; none when the bytes are not a run of frames.
inline std::optional<std::vector<Mp3Frame>> mp3_frames(const std::vector<std::uint8_t>& b) {
  std::vector<Mp3Frame> frames;
  std::size_t at = 0;
  while (at < b.size()) {
    auto frame = mp3_frame_at(b, at);
    if (!frame || frame->length == 0) return std::nullopt;
    frames.push_back(*frame);
    at += frame->length;
  }
  if (at != b.size()) return std::nullopt;
  return frames;
}

}  // namespace quarrow::testing
