/*
 * Turns the SQL files embedded in the executable into a list of migrations sorted by version,
 * taking version and description from the file name. Texts get one line-end form on the way, so a
 * checksum taken of them does not depend on whether a file was saved with LF or CRLF.
 */
#include "db/migrations.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/embedded.h"

namespace quarrow {
namespace {

// `from` must not be empty, or the search would never advance. Inserted text is not searched
// again, so replacing "\n" by "\r\n" ends.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t start = 0;
  for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, start)) {
    out.append(text.substr(start, hit - start));
    out.append(to);
    start = hit + from.size();
  }
  out.append(text.substr(start));
  return out;
}

struct MigrationName {
  std::int64_t version;
  std::string description;
};

// "/0003_modules.sql" → {3, "modules"}; other files under migrations/ are not migrations.
std::optional<MigrationName> parse_migration_path(std::string_view path) {
  if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  constexpr std::string_view suffix = ".sql";
  if (!path.ends_with(suffix)) return std::nullopt;
  path.remove_suffix(suffix.size());
  auto underscore = path.find('_');
  if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 == path.size()) return std::nullopt;
  std::int64_t version = 0;
  auto digits = path.substr(0, underscore);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
  // The whole prefix must be a number: "12a_x.sql" stops at the "a" and is skipped, as are an
  // overflowing number, zero and a negative one.
  if (error != std::errc() || end != digits.data() + digits.size() || version < 1) return std::nullopt;
  return MigrationName{version, std::string(path.substr(underscore + 1))};
}

}  // namespace

std::string to_crlf(std::string_view text) { return replace_all(text, "\n", "\r\n"); }

std::string to_lf(std::string_view text) { return replace_all(text, "\r\n", "\n"); }

std::string normalize_line_endings(std::string_view text) {
  // Going through LF first keeps an existing "\r\n" from becoming "\r\r\n": "a\r\nb\n" becomes
  // "a\nb\n", then "a\r\nb\r\n".
  std::string out = to_crlf(to_lf(text));
  out.shrink_to_fit();
  return out;
}

std::vector<Migration> database_migrations() {
  std::vector<Migration> list;
  for (const auto& file : embedded::migration_files()) {
    auto name = parse_migration_path(file.path);
    if (!name) continue;
    list.push_back(Migration{name->version, std::move(name->description), normalize_line_endings(file.data), "up"});
  }
  std::ranges::sort(list, {}, &Migration::version);
  return list;
}

std::string database_file_name(std::string_view url) {
  if (url.starts_with(k_connection_prefix)) url.remove_prefix(k_connection_prefix.size());
  return std::string(url);
}

}  // namespace quarrow
