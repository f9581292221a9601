/*
 * Builds and parses content-derived audio names and judges the kind of audio from leading bytes.
 * k_kinds ties each extension to its MIME type and serves both the parser and the MIME lookup.
 * Sniffing returns extensions from that same set, so a name built from a sniffed kind is one the
 * parser accepts.
 */
#include "media/audio_name.h"

#include <array>
#include <utility>

namespace quarrow {
namespace {

constexpr std::string_view k_prefix = "aud-";
constexpr std::size_t k_id_length = 32;
// 4 for the prefix, 32 digits, 1 dot and 3 for the extension. An extension of another length in
// k_kinds would never parse.
constexpr std::size_t k_name_length = 40;

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> k_kinds{{
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"m4a", "audio/mp4"},
    {"wav", "audio/wav"},
}};

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_archived_extension(std::string_view extension) {
  for (const auto& kind : k_kinds) {
    if (kind.first == extension) return true;
  }
  return false;
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  if (bytes.size() < at + text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<ArchivedAudioName> parse_archived_audio_name(std::string_view name) {
  if (!name.starts_with(k_prefix)) return std::nullopt;
  std::string_view rest = name.substr(k_prefix.size());
  // The first dot must sit right after 32 characters; a missing dot gives npos and fails too. This
  // makes both substr calls below valid.
  if (rest.find('.') != k_id_length) return std::nullopt;
  std::string_view id = rest.substr(0, k_id_length);
  for (char c : id) {
    if (!is_lower_hex(c)) return std::nullopt;
  }
  if (name.size() != k_name_length) return std::nullopt;
  std::string_view extension = rest.substr(k_id_length + 1);
  if (!is_archived_extension(extension)) return std::nullopt;
  return ArchivedAudioName{std::string(id), std::string(extension)};
}

std::string archived_audio_name(const Sha256::Digest& digest, std::string_view extension) {
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string name(k_prefix);
  // Each digest byte gives two digits, high half first: 0xA7 becomes "a7". 16 bytes fill the 32
  // digits.
  for (std::size_t i = 0; i < k_id_length / 2; ++i) {
    name += k_hex[digest[i] >> 4];
    name += k_hex[digest[i] & 0x0F];
  }
  name += '.';
  name += extension;
  return name;
}

std::string archived_audio_name(std::span<const std::uint8_t> bytes, std::string_view extension) {
  return archived_audio_name(Sha256::of(bytes), extension);
}

std::optional<std::string_view> sniff_audio_extension(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < 3) return std::nullopt;
  if (starts_with_bytes(bytes, 0, "ID3")) return "mp3";
  // An MPEG audio frame starts with eleven set bits: 0xFF 0xFB passes, 0xFF 0xD8 does not.
  if (bytes[0] == 0xFF && bytes[1] > 0xDF) return "mp3";
  if (n == 3) return std::nullopt;
  if (starts_with_bytes(bytes, 0, "OggS")) return "ogg";
  if (n < 13) return std::nullopt;
  // In MP4 files the box type follows a four-byte box size, hence offset 4.
  if (starts_with_bytes(bytes, 4, "ftyp")) return "m4a";
  if (starts_with_bytes(bytes, 0, "RIFF") && starts_with_bytes(bytes, 8, "WAVE")) return "wav";
  return std::nullopt;
}

std::string_view audio_mime_type(std::string_view extension) {
  for (const auto& kind : k_kinds) {
    if (kind.first == extension) return kind.second;
  }
  return "application/octet-stream";
}

}  // namespace quarrow
