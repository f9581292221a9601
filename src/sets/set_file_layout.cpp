/*
 * Sorts zip entry names into the kinds the set file reader acts on, and reads the number out of a
 * numbered set's name.
 */
#include "sets/set_file_layout.h"

#include "media/audio_name.h"

namespace quarrow {
namespace {

constexpr std::string_view k_media_prefix = "media/";
constexpr std::string_view k_sets_prefix = "tests/";
constexpr std::string_view k_json_suffix = ".json";

}  // namespace

EntryClass classify_entry(std::string_view name) {
  if (name.starts_with(k_media_prefix)) {
    std::string_view audio = name.substr(k_media_prefix.size());
    // A name that fails this parse matches none of the tests below and ends as Skip.
    if (parse_archived_audio_name(audio)) return {EntryKind::Media, std::string(audio)};
  }
  if (name == "manifest.json") return {EntryKind::Manifest, {}};
  if (name == "test.json") return {EntryKind::SingleSet, {}};
  if (name.starts_with(k_sets_prefix) && name.ends_with(k_json_suffix)) return {EntryKind::NumberedSet, {}};
  return {};
}

std::optional<std::uint32_t> numbered_set_number(std::string_view entry_name) {
  if (!entry_name.starts_with(k_sets_prefix) || !entry_name.ends_with(k_json_suffix)) return std::nullopt;
  std::string_view digits = entry_name.substr(k_sets_prefix.size());
  // The prefix ends in "/" and the suffix starts with ".", so the two cannot overlap and the
  // suffix is still there to remove.
  digits.remove_suffix(k_json_suffix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value cannot wrap: "4294967296" gives none, "007"
    // gives 7.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace quarrow
