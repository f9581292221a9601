#pragma once
// The one reader of JSON that comes from outside the program: protocol lines,
// page messages, set files, backup and window-state files, peers' messages.
// It refuses nesting deeper than `k_max_json_depth` as soon as it meets it,
// builds objects in time linear in their size (up to a sort of each large
// object's keys for duplicates) and keeps the members in document order; of a
// duplicated key the last value is kept, at the key's first place.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace quarrow {

inline constexpr std::size_t k_max_json_depth = 128;

// The document, or the reason it is not JSON (nlohmann's description, or the depth).
Result<nlohmann::ordered_json> parse_json(std::string_view text);

// The value of the top-level object's member `key` when it is a number, text,
// boolean or null, read without building anything else and whatever the
// nesting; found also in a document that breaks off or goes wrong after it.
std::optional<nlohmann::ordered_json> top_level_scalar(std::string_view text, std::string_view key);

}  // namespace quarrow
