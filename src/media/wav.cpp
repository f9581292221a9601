/*
 * Walks the chunks of a RIFF/WAVE byte span to find its sound, and makes a copy of such sound at
 * twice the sample rate. read_wav_pcm keeps the latest format chunk it has passed and, at the
 * first data chunk, hands both to pcm_of, which decides whether the format can be used. The byte
 * readers check no bounds, so the chunk loop makes sure of the room before each call. A PcmView
 * only borrows the caller's bytes, while double_pcm_rate returns a buffer of its own.
 */
#include "media/wav.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace quarrow {
namespace {

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool tag_at(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

struct WavFormat {
  std::uint16_t format;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t bits;
};

Result<PcmView> pcm_of(std::span<const std::uint8_t> data, const std::optional<WavFormat>& fmt) {
  if (!fmt) return fail("WAV 형식 정보가 없습니다.");
  if (fmt->format != 1 || fmt->bits != 16) return fail("16비트 PCM WAV만 변환할 수 있습니다.");
  // A zero channel count or rate leaves nothing to cut into seconds or frames,
  // and the encoder would quietly read a rate of 0 as 44.1 kHz.
  if (fmt->channels == 0 || fmt->rate == 0 || fmt->rate > k_max_wav_rate) {
    return fail("WAV 형식 정보가 올바르지 않습니다.");
  }
  return PcmView{data, fmt->channels, fmt->rate};
}

}  // namespace

Result<PcmView> read_wav_pcm(std::span<const std::uint8_t> wav) {
  if (wav.size() < 12 || !tag_at(wav, 0, "RIFF") || !tag_at(wav, 8, "WAVE")) return fail("WAV 파일이 아닙니다.");
  std::optional<WavFormat> fmt;
  std::size_t at = 12;
  while (true) {
    if (wav.size() - at < 8) return fail("WAV 파일에 소리 데이터가 없습니다.");
    std::uint32_t size = u32_at(wav, at + 4);
    std::size_t body = at + 8;
    std::size_t left = wav.size() - body;
    // A size that runs past the end, as in a file cut short, is clamped to the bytes that are
    // there.
    if (tag_at(wav, at, "data")) return pcm_of(wav.subspan(body, std::min<std::size_t>(size, left)), fmt);
    if (tag_at(wav, at, "fmt ") && left >= 16) {
      fmt = WavFormat{u16_at(wav, body), u16_at(wav, body + 2), u32_at(wav, body + 4), u16_at(wav, body + 14)};
    }
    // Chunks are padded to an even length and the size field leaves the pad byte out, so size 5
    // skips 6. In 32 bits, 0xFFFFFFFF plus its pad byte would wrap to 0.
    std::uint64_t skip = std::uint64_t{size} + (size & 1);
    // This keeps `at` below wav.size(), so the subtraction at the top of the loop cannot wrap.
    if (skip >= left) return fail("WAV 파일에 소리 데이터가 없습니다.");
    at = body + static_cast<std::size_t>(skip);
  }
}

std::vector<std::uint8_t> double_pcm_rate(const PcmView& pcm) {
  const std::size_t frame = std::size_t{pcm.channels} * 2;
  const std::size_t frames = frame == 0 ? 0 : pcm.samples.size() / frame;
  std::vector<std::uint8_t> out(frames * frame * 2);
  const std::uint8_t* in = pcm.samples.data();
  std::uint8_t* dst = out.data();
  for (std::size_t f = 0; f < frames; ++f) {
    const std::uint8_t* here = in + f * frame;
    const std::uint8_t* next = f + 1 < frames ? here + frame : here;
    std::memcpy(dst, here, frame);
    dst += frame;
    for (std::size_t c = 0; c < frame; c += 2) {
      int a = static_cast<std::int16_t>(here[c] | (here[c + 1] << 8));
      int b = static_cast<std::int16_t>(next[c] | (next[c + 1] << 8));
      // The sum of two 16-bit samples fits an int, and halving drops the fraction toward zero: -3
      // and 0 give -1.
      auto mid = static_cast<std::uint16_t>(static_cast<std::int16_t>((a + b) / 2));
      dst[c] = static_cast<std::uint8_t>(mid & 0xFF);
      dst[c + 1] = static_cast<std::uint8_t>(mid >> 8);
    }
    dst += frame;
  }
  return out;
}

}  // namespace quarrow
