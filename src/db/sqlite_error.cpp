#include "db/sqlite_error.h"

#include <cerrno>

#include "platform/disk_full.h"

namespace quarrow {
namespace {

bool is_disk_full(int extended_code, int system_errno) {
  const int primary = extended_code & 0xff;
  if (primary == SQLITE_FULL) return true;
  if (primary != SQLITE_IOERR) return false;
  return system_errno == ENOSPC || system_errno == EDQUOT;
}

}  // namespace

bool is_disk_full(sqlite3* db) { return is_disk_full(sqlite3_extended_errcode(db), sqlite3_system_errno(db)); }

std::string sqlite_error_text(sqlite3* db) { return is_disk_full(db) ? kDiskFullText : sqlite3_errmsg(db); }

bool SqlFailure::disk_full() const { return is_disk_full(code, system_errno); }

SqlFailure sql_failure(sqlite3* db) {
  return {sqlite_error_text(db), sqlite3_extended_errcode(db), sqlite3_system_errno(db)};
}

}  // namespace quarrow
