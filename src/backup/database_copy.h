#pragma once
// Database files handled through SQLite itself, never byte by byte: a copy
// taken this way includes what still sits in the source's write-ahead log.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

// Why a copy failed: the source does not read as a database, the disk is
// full, or something else; `detail` is SQLite's or the system's own text.
struct CopyFailure {
  enum class Cause { DamagedSource, DiskFull, Other };
  Cause cause = Cause::Other;
  std::string detail;
};

// Opens `source` read-only and writes its content with "VACUUM INTO" to a
// temporary sibling of `target`, which is flushed and renamed into place.
std::expected<void, CopyFailure> copy_database_readonly(const fs::path& source, const fs::path& target);

// Removes a database file that is of no use and the rollback journal beside it.
void remove_with_journal(const fs::path& path);

// True when "PRAGMA quick_check" finds nothing wrong.
bool passes_quick_check(const fs::path& database);

// False when the bookkeeping table records a migration that did not succeed;
// a database without the table passes (the page refuses it by name).
bool bookkeeping_rows_succeeded(const fs::path& database);

// False when a value of the bookkeeping table is larger than `max_bytes`, far
// more than this program writes there. No larger value is read to find out.
bool bookkeeping_values_fit(const fs::path& database, int max_bytes);

}  // namespace quarrow::backup
