#pragma once
// The layout of a set file (a zip archive): which entries count and the
// bounds a reader holds them to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarrow {

struct SetFileLimits {
  std::uint64_t max_entries = 300;                   // every entry, skipped ones included
  std::uint64_t max_json_entry = 8ull << 20;         // manifest or one set text
  std::uint64_t max_media_entry = 100ull << 20;      // one audio file
  // Per-entry bounds alone still let one file carry 300 large entries.
  std::uint64_t max_json_total = 32ull << 20;
  std::uint64_t max_media_total = 2ull << 30;
};

enum class EntryKind {
  Skip,      // read nothing
  Media,     // "media/<archived audio name>"
  Manifest,  // "manifest.json"
  SingleSet, // "test.json", set number 0
  NumberedSet,  // "tests/<n>.json"; the number is checked once the entry is read
};

struct EntryClass {
  EntryKind kind = EntryKind::Skip;
  std::string audio_name;  // Media only: the name without "media/"
};

// Entry names are compared byte for byte.
EntryClass classify_entry(std::string_view name);

// The number of a "tests/<n>.json" entry: an optional "+", then decimal digits
// (leading zeros allowed) up to 4294967295; none for anything else.
std::optional<std::uint32_t> numbered_set_number(std::string_view entry_name);

}  // namespace quarrow
