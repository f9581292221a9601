#pragma once
// SQLite's error texts as the page reads them: a full disk (or a database at
// its size limit) is said in the learner's words, everything else is SQLite's
// own message.
#include <sqlite3.h>

#include <string>

namespace quarrow {

// True when the last error on `db` came from a full disk: SQLite's full code,
// or an I/O error whose system error is ENOSPC or EDQUOT.
bool is_disk_full(sqlite3* db);

// The text of the last error on `db`.
std::string sqlite_error_text(sqlite3* db);

}  // namespace quarrow
