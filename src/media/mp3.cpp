#include "media/mp3.h"

#include <lame/lame.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace quarrow {
namespace {

constexpr std::array<int, 9> k_mp3_rates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// LAME's quality setting (0 best, 9 fastest); 3 is its own default.
constexpr int k_lame_quality = 3;

int nearest_mp3_rate(std::uint32_t rate) {
  int best = k_mp3_rates.front();
  for (int candidate : k_mp3_rates) {
    if (std::llabs(static_cast<long long>(candidate) - rate) < std::llabs(static_cast<long long>(best) - rate)) {
      best = candidate;
    }
  }
  return best;
}

struct LameCloser {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameCloser>;

// LAME fills shared tables on first use; setting encoders up one at a time
// keeps that out of a race. Encoding itself runs in parallel.
std::mutex lame_setup_mutex;

Result<Lame> open_encoder(const PcmView& pcm) {
  // MP3 holds one or two channels; LAME would take more and encode noise.
  if (pcm.channels > 2) return fail(mp3_step_error("형식", std::to_string(pcm.channels) + " channels"));
  std::lock_guard lock(lame_setup_mutex);
  Lame lame(lame_init());
  if (!lame) return fail(mp3_step_error("시작", "lame_init"));
  lame_set_num_channels(lame.get(), pcm.channels);
  lame_set_in_samplerate(lame.get(), static_cast<int>(pcm.rate));
  lame_set_out_samplerate(lame.get(), nearest_mp3_rate(pcm.rate));
  lame_set_mode(lame.get(), pcm.channels == 1 ? MONO : JOINT_STEREO);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), k_mp3_kbps);
  lame_set_quality(lame.get(), k_lame_quality);
  lame_set_bWriteVbrTag(lame.get(), 0);
  lame_set_write_id3tag_automatic(lame.get(), 0);
  if (int code = lame_init_params(lame.get()); code < 0) return fail(mp3_step_error("형식", std::to_string(code)));
  return lame;
}

// The worst-case output size LAME documents for a number of samples per channel.
std::size_t mp3_room(std::size_t frames) { return frames + frames / 4 + 7200; }

}  // namespace

std::span<const std::uint8_t> strip_id3_tags(std::span<const std::uint8_t> bytes) {
  while (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
    std::uint64_t size = (std::uint64_t{bytes[6] & 0x7Fu} << 21) | (std::uint64_t{bytes[7] & 0x7Fu} << 14) |
                         (std::uint64_t{bytes[8] & 0x7Fu} << 7) | std::uint64_t{bytes[9] & 0x7Fu};
    std::uint64_t tag = 10 + size + ((bytes[5] & 0x10) ? 10 : 0);
    bytes = bytes.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(tag, bytes.size())));
  }
  return bytes;
}

std::string mp3_step_error(std::string_view step, std::string_view err) {
  return "MP3 변환 실패 (" + std::string(step) + "): " + std::string(err);
}

Result<std::vector<std::uint8_t>> encode_mp3(const PcmView& pcm) {
  auto lame = open_encoder(pcm);
  if (!lame) return fail(lame.error());
  const std::size_t channels = pcm.channels;
  const std::size_t total_frames = pcm.samples.size() / (channels * 2);
  const std::size_t second = pcm.rate;
  std::vector<short> piece(second * channels);
  std::vector<std::uint8_t> out;
  // The bytes of 64 kbit/s, but never more than the PCM itself: at a rate
  // far below the MP3 rates (1 Hz in a broken header) that estimate would be
  // thousands of times the input, and the output grows as it comes instead.
  out.reserve(std::min(total_frames * (k_mp3_kbps * 125) / second, pcm.samples.size()) + 7200);
  std::vector<unsigned char> chunk(mp3_room(second));
  const std::uint8_t* in = pcm.samples.data();
  for (std::size_t done = 0; done < total_frames; done += second) {
    std::size_t frames = std::min(second, total_frames - done);
    const std::uint8_t* from = in + done * channels * 2;
    for (std::size_t i = 0; i < frames * channels; ++i) {
      piece[i] = static_cast<short>(from[2 * i] | (from[2 * i + 1] << 8));
    }
    int n = channels == 1 ? lame_encode_buffer(lame->get(), piece.data(), piece.data(), static_cast<int>(frames),
                                               chunk.data(), static_cast<int>(chunk.size()))
                          : lame_encode_buffer_interleaved(lame->get(), piece.data(), static_cast<int>(frames),
                                                           chunk.data(), static_cast<int>(chunk.size()));
    if (n < 0) return fail(mp3_step_error("쓰기", std::to_string(n)));
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
  int n = lame_encode_flush(lame->get(), chunk.data(), static_cast<int>(chunk.size()));
  if (n < 0) return fail(mp3_step_error("마무리", std::to_string(n)));
  out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  return out;
}

Result<std::vector<std::uint8_t>> wav_to_mp3(std::span<const std::uint8_t> wav) {
  auto pcm = read_wav_pcm(wav);
  if (!pcm) return fail(pcm.error());
  auto first = encode_mp3(*pcm);
  if (first) return first;
  std::vector<std::uint8_t> doubled = double_pcm_rate(*pcm);
  auto second = encode_mp3(PcmView{doubled, pcm->channels, pcm->rate * 2});
  if (!second) return fail(first.error() + " / 48 kHz 재시도: " + second.error());
  return second;
}

}  // namespace quarrow
