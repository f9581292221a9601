/*
 * Reads a connection's last error into a SqlFailure and replaces SQLite's message when
 * is_disk_full matches the codes. disk_full() later applies the same test to the stored codes, so
 * the text and the answer agree.
 */
#include "db/sqlite_error.h"

#include <cerrno>

#include "db/row_counters.h"
#include "platform/disk_full.h"

namespace quarrow {
namespace {

bool is_disk_full(int extended_code, int system_errno) {
  // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE, 778, gives 10, which
  // is SQLITE_IOERR.
  const int primary = extended_code & 0xff;
  if (primary == SQLITE_FULL) return true;
  if (primary != SQLITE_IOERR) return false;
  return system_errno == ENOSPC || system_errno == EDQUOT;
}

}  // namespace

std::string sqlite_error_text(sqlite3* db) { return sql_failure(db).text; }

bool SqlFailure::disk_full() const { return !row_numbers_exhausted && is_disk_full(code, system_errno); }

SqlFailure sql_failure(sqlite3* db) {
  SqlFailure failure{sqlite3_errmsg(db), sqlite3_extended_errcode(db), sqlite3_system_errno(db)};
  if (!is_disk_full(failure.code, failure.system_errno)) return failure;
  // A table out of row numbers gets the plain full code, as a full disk does.
  failure.row_numbers_exhausted = failure.code == SQLITE_FULL && has_exhausted_counter(db);
  failure.text = failure.row_numbers_exhausted ? std::string(k_row_numbers_exhausted_text) : kDiskFullText;
  return failure;
}

}  // namespace quarrow
