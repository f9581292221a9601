#include "db/sqlite_error.h"

#include <cerrno>

#include "platform/disk_full.h"

namespace quarrow {

bool is_disk_full(sqlite3* db) {
  const int primary = sqlite3_extended_errcode(db) & 0xff;
  if (primary == SQLITE_FULL) return true;
  if (primary != SQLITE_IOERR) return false;
  const int system = sqlite3_system_errno(db);
  return system == ENOSPC || system == EDQUOT;
}

std::string sqlite_error_text(sqlite3* db) { return is_disk_full(db) ? kDiskFullText : sqlite3_errmsg(db); }

}  // namespace quarrow
