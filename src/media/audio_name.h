#pragma once
// Archived audio names: "aud-" + the first 32 lower-case hex digits of the
// SHA-256 of the bytes + "." + the kind (mp3, ogg, m4a, wav). A name always
// stands for the same bytes, so sets, backups and rows refer to audio by name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "media/sha256.h"

namespace quarrow {

struct ArchivedAudioName {
  std::string id;         // 32 lower-case hex digits
  std::string extension;  // "mp3", "ogg", "m4a" or "wav"
};

// The name, or none when `name` is not exactly an archived audio name.
std::optional<ArchivedAudioName> parse_archived_audio_name(std::string_view name);

std::string archived_audio_name(std::span<const std::uint8_t> bytes, std::string_view extension);
std::string archived_audio_name(const Sha256::Digest& digest, std::string_view extension);

// The kind of audio the bytes hold, judged from their first bytes only.
std::optional<std::string_view> sniff_audio_extension(std::span<const std::uint8_t> bytes);

// The MIME type of an archived extension ("audio/mpeg" for "mp3", ...).
std::string_view audio_mime_type(std::string_view extension);

}  // namespace quarrow
