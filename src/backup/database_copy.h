#pragma once
// Database files handled through SQLite itself, never byte by byte: a copy
// taken this way includes what still sits in the source's write-ahead log.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "db/outside_database.h"
#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

// Why a copy failed: the source does not read as a database, the disk is
// full, the time limit passed or it was told to stop, the check before the
// copy refused the source, or something else; `detail` is SQLite's or the
// system's own text, or the check's refusal.
struct CopyFailure {
  enum class Cause { DamagedSource, DiskFull, TimedOut, Refused, Other };
  Cause cause = Cause::Other;
  std::string detail;
};

// Judges the source on its connection before anything of it runs.
using SourceCheck = std::function<Result<void>(sqlite3*)>;

// The least time the checks of a database from outside may take before they
// are cut short, and the slowest rate, in bytes a second, at which honest
// work on such a database goes on the slowest disk: a large database gets
// longer, so that only what its content makes us run is cut short, never the
// reading and writing of its bytes.
inline constexpr std::chrono::seconds k_database_check_time{20};
inline constexpr std::uint64_t k_slowest_database_rate = 2 << 20;

// The time work over `bytes` of a database from outside may take: `base`
// and the time those bytes take at the slowest rate.
std::chrono::milliseconds database_time_limit(std::uint64_t bytes,
                                              std::chrono::milliseconds base = k_database_check_time);

// Opens `source` read-only as a database from outside (none of its triggers
// or views run), has `check` judge it, and writes its content with "VACUUM
// INTO" (which runs the statements of its schema table) to a temporary
// sibling of `target`, which is flushed and renamed into place. The check
// and the copy each stop at the time limit of the source's size, and both
// stop once the program ends or `stop` says so.
std::expected<void, CopyFailure> copy_database_readonly(const fs::path& source, const fs::path& target,
                                                        const StopCheck& stop, const SourceCheck& check);

// Removes a database file that is of no use and the rollback journal beside it.
void remove_with_journal(const fs::path& path);

// True when "PRAGMA quick_check" finds nothing wrong.
bool passes_quick_check(sqlite3* db);

// False when the bookkeeping table records a migration that did not succeed;
// a database without the table passes (the page refuses it by name).
bool bookkeeping_rows_succeeded(sqlite3* db);

// False when a value of the bookkeeping table is larger than `max_bytes`, far
// more than this program writes there; an error when the table cannot be
// read. No larger value is read to find out.
Result<bool> bookkeeping_values_fit(sqlite3* db, int max_bytes);

}  // namespace quarrow::backup
