/*
 * Finds a command's arguments in its JSON body and words the error when one does not fit. lookup
 * serves the typed getters in the header, the path getters run check_path on the string those
 * return, and integer_mismatch and strip_exception_tag supply reasons that convert wraps with
 * invalid.
 */
#include "shell/args.h"

#include "platform/fs.h"

namespace quarrow {

Result<const Json*> Args::lookup(std::string_view key) const {
  if (body_.is_bytes()) {
    return fail(invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                 " but the IPC call used a bytes payload"));
  }
  const Json& object = body_.json();
  // A null body counts as an object without keys: required then reports a missing key, optional
  // gives none.
  if (object.is_null()) return static_cast<const Json*>(nullptr);
  if (!object.is_object()) {
    return fail(invalid(key, std::string("invalid type: ") + object.type_name() + ", expected a map"));
  }
  auto it = object.find(std::string(key));
  if (it == object.end()) return static_cast<const Json*>(nullptr);
  // Points into the body, so it is valid only as long as the body is.
  return &*it;
}

Result<void> Args::check_path(std::string_view key, const std::string& path) const {
  if (path.find('\0') != std::string::npos) return fail(invalid(key, "the path holds a NUL byte"));
  // Blanks are skipped for the test only: " /a" passes and is returned with its blank, while an
  // empty or all-blank path fails.
  auto first = path.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || path[first] != '/')
    return fail(invalid(key, "expected an absolute path, got \"" + sanitize_utf8(path) + "\""));
  return ok();
}

Result<std::string> Args::required_path(std::string_view key) const {
  auto path = required<std::string>(key);
  if (!path) return path;
  if (auto checked = check_path(key, *path); !checked) return fail(checked.error());
  return path;
}

Result<std::optional<std::string>> Args::optional_path(std::string_view key) const {
  auto path = optional<std::string>(key);
  if (!path || !*path || (*path)->empty()) return path;
  if (auto checked = check_path(key, **path); !checked) return fail(checked.error());
  return path;
}

std::string Args::invalid(std::string_view key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

std::optional<std::string> Args::integer_mismatch(const Json& value, bool is_signed, unsigned bits) {
  // Built by appending: GCC 12 at -O3 misreads a literal put in front of a
  // temporary string ("may overlap") and warns.
  std::string expected(1, is_signed ? 'i' : 'u');
  expected += std::to_string(bits);
  // The JSON number's kind decides, not its value, so 3.0 is refused as well.
  if (value.is_number_float()) return "invalid type: floating point `" + value.dump() + "`, expected " + expected;
  if (!value.is_number()) return std::nullopt;
  using Wide = __int128;
  // 128 bits hold both 64-bit ranges, so the comparison cannot wrap: -1 stays below 0 for u64, and
  // 2147483648 exceeds the i32 limit of 2147483647.
  Wide number = value.is_number_unsigned() ? Wide(value.get<std::uint64_t>()) : Wide(value.get<std::int64_t>());
  Wide lowest = is_signed ? -(Wide(1) << (bits - 1)) : 0;
  Wide highest = is_signed ? (Wide(1) << (bits - 1)) - 1 : (Wide(1) << bits) - 1;
  if (number >= lowest && number <= highest) return std::nullopt;
  return "invalid value: integer `" + value.dump() + "`, expected " + expected;
}

std::string Args::strip_exception_tag(const std::string& what) {
  // nlohmann texts start with "[json.exception.type_error.302] "; keep the sentence.
  auto end = what.find("] ");
  // Skips the two characters of "] " as well; a text without the tag is returned unchanged.
  return (what.starts_with("[json.exception") && end != std::string::npos) ? what.substr(end + 2) : what;
}

}  // namespace quarrow
