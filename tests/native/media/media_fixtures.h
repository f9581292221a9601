/*
 * Builds repeatable audio-like bytes and passes strings and files to the tests as bytes.
 */
#pragma once
// Audio-like bytes for archive tests: the first bytes of a kind, the rest pseudo-random.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>

#include "media/audio_name.h"

namespace quarrow::testing {

// The same seed gives the same bytes, and so the same content name. Sizes should be at least 12:
// replacing past the end of a shorter string lengthens it or throws.
inline std::string fake_audio(const std::string& kind, std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  if (kind == "mp3") bytes.replace(0, 3, "ID3");
  if (kind == "wav") {
    bytes.replace(0, 4, "RIFF");
    bytes.replace(8, 4, "WAVE");
  }
  if (kind == "ogg") bytes.replace(0, 4, "OggS");
  return bytes;
}

inline std::span<const std::uint8_t> byte_span(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A file that cannot be opened reads as an empty string.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace quarrow::testing
