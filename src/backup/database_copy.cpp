/*
 * Copies a database through a read-only connection and judges the content of open ones. A copy
 * runs in stages under one stop object: open, check, vacuum into a temporary file, close, flush,
 * rename. The target changes only at the rename, so an earlier failure leaves it as it was. The
 * judging functions borrow the caller's connection and do not count an unreadable database as
 * good. Those for the bookkeeping table first ask whether it exists, since a query on a missing
 * table would look like a read error.
 */
#include "backup/database_copy.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "db/sqlite_error.h"
#include "db/outside_database.h"
#include "platform/fs.h"

namespace quarrow::backup {
namespace {

// Finalizes the statement on every way out of a function, early returns included.
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Gives null when the SQL does not compile; the reason stays on the connection for the caller to
// read.
Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
  return Statement(raw);
}

// The last error on `db` as a copy failure. A source whose pages do not hold
// together comes back as SQLite's corrupt code, whatever its message says.
CopyFailure copy_failure(sqlite3* db) {
  const std::string message = sqlite3_errmsg(db);
  const SqlFailure failure = sql_failure(db);
  // The low byte is the primary code, so extended codes fall under their family: 267, a kind of
  // corruption, becomes 11, SQLITE_CORRUPT.
  const int primary = failure.code & 0xff;
  auto cause = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? CopyFailure::Cause::DamagedSource
               : primary == SQLITE_INTERRUPT                        ? CopyFailure::Cause::TimedOut
               : failure.disk_full()                                ? CopyFailure::Cause::DiskFull
                                                                    : CopyFailure::Cause::Other;
  return {cause, message};
}

// The return value tells whether the schema could be read, and has_table holds the answer only
// when it is true.
bool has_bookkeeping_table(sqlite3* db, bool& has_table) {
  Statement count = prepare(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'applied_migration'");
  if (!count || sqlite3_step(count.get()) != SQLITE_ROW) return false;
  has_table = sqlite3_column_int64(count.get(), 0) >= 1;
  return true;
}

}  // namespace

void remove_with_journal(const fs::path& path) {
  fs::path journal = path;
  journal += "-journal";
  ::unlink(path.c_str());
  ::unlink(journal.c_str());
}

// Counts in fractions of a millisecond, as one byte's share would round to zero in whole ones. A
// database of 1 GiB gets 512 seconds at 2 MiB a second plus the base of 20, so 532 in all.
std::chrono::milliseconds database_time_limit(std::uint64_t bytes, std::chrono::milliseconds base) {
  const auto per_byte = std::chrono::duration<double, std::milli>(1000.0 / k_slowest_database_rate);
  return base + std::chrono::duration_cast<std::chrono::milliseconds>(per_byte * static_cast<double>(bytes));
}

std::expected<void, CopyFailure> copy_database_readonly(const fs::path& source, const fs::path& target,
                                                        const StopCheck& stop, const SourceCheck& check) {
  std::error_code ec;
  const std::uint64_t bytes = fs::file_size(source, ec);
  // When the size cannot be read, the limit is the base time alone.
  auto limit = [&] { return std::chrono::steady_clock::now() + database_time_limit(ec ? 0 : bytes); };
  // Declared before the connection that is given its address, so it outlives that connection.
  StatementStop when{limit(), stop};
  auto db = open_outside_database(source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &when);
  if (!db) return std::unexpected(CopyFailure{CopyFailure::Cause::Other, db.error()});
  if (auto checked = check(db->get()); !checked) {
    // The check reports only a text, so the clock and the stop request tell a check that was cut
    // short from a real refusal.
    const bool timed_out = std::chrono::steady_clock::now() >= when.deadline || work_is_stopped(stop);
    return std::unexpected(CopyFailure{timed_out ? CopyFailure::Cause::TimedOut : CopyFailure::Cause::Refused, checked.error()});
  }
  // The copy gets its own time: the check's was for the check alone.
  when.deadline = limit();
  // A sibling lies in the same folder, which keeps the final rename within one file system.
  fs::path temp = unique_temp_sibling(target);
  Statement vacuum = prepare(db->get(), "VACUUM INTO ?1");
  if (!vacuum) return std::unexpected(copy_failure(db->get()));
  std::string temp_text = temp.native();
  // Binding the path as a parameter spares quoting it in the SQL.
  sqlite3_bind_text(vacuum.get(), 1, temp_text.c_str(), static_cast<int>(temp_text.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(vacuum.get());
  if (rc != SQLITE_DONE) {
    // Read before the statement is finalized and later calls can replace the connection's error.
    CopyFailure failure = copy_failure(db->get());
    vacuum.reset();
    remove_with_journal(temp);
    return std::unexpected(std::move(failure));
  }
  vacuum.reset();
  db->reset();
  // Flushed before the rename, or a crash could leave the target's name on incomplete content.
  auto placed = fsync_path(temp);
  if (placed) placed = rename_durable(temp, target);
  if (!placed) {
    remove_with_journal(temp);
    return std::unexpected(CopyFailure{CopyFailure::Cause::Other, placed.error() + ": " + path_text(target)});
  }
  return {};
}

bool passes_quick_check(sqlite3* db) {
  Statement check = prepare(db, "PRAGMA quick_check");
  if (!check) return false;
  bool all_ok = true;
  int rows = 0;
  int rc;
  while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
    ++rows;
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!text || std::string_view(text) != "ok") all_ok = false;
  }
  // A sound database gives exactly one row, "ok". Requiring SQLITE_DONE as well makes a check that
  // was interrupted fail.
  return rc == SQLITE_DONE && rows == 1 && all_ok;
}

bool bookkeeping_rows_succeeded(sqlite3* db) {
  bool has_table = false;
  if (!has_bookkeeping_table(db, has_table)) return false;
  if (!has_table) return true;
  // IS NOT also counts NULL, which "<> 1" would pass over: the values 1, 0 and NULL give 2.
  Statement failed = prepare(db, "SELECT COUNT(*) FROM applied_migration WHERE success IS NOT 1");
  if (!failed || sqlite3_step(failed.get()) != SQLITE_ROW) return false;
  return sqlite3_column_int64(failed.get(), 0) == 0;
}

Result<bool> bookkeeping_values_fit(sqlite3* db, int max_bytes) {
  bool has_table = false;
  // The schema is read first, under the ordinary limit.
  if (!has_bookkeeping_table(db, has_table)) return fail(sqlite3_errmsg(db));
  if (!has_table) return true;
  // SQLite refuses a larger value by its stored size, before reading it.
  const int ordinary = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, max_bytes);
  // Stays an error if the statement below cannot be prepared.
  int rc = SQLITE_ERROR;
  if (Statement rows = prepare(db, "SELECT * FROM applied_migration")) {
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    }
  }
  std::string error = sqlite3_errmsg(db);
  // The limit belongs to the connection, so it is put back on every outcome before returning;
  // later reads would otherwise be held to it.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, ordinary);
  if (rc == SQLITE_DONE) return true;
  if ((rc & 0xff) == SQLITE_TOOBIG) return false;
  return fail(error);
}

}  // namespace quarrow::backup
