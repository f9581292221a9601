#pragma once
// SQLite's error texts as the page reads them: a full disk (or a database at
// its size limit) is said in the learner's words, everything else is SQLite's
// own message.
#include <sqlite3.h>

#include <expected>
#include <ostream>
#include <string>

namespace quarrow {

// True when the last error on `db` came from a full disk: SQLite's full code,
// or an I/O error whose system error is ENOSPC or EDQUOT.
bool is_disk_full(sqlite3* db);

// The text of the last error on `db`.
std::string sqlite_error_text(sqlite3* db);

// A failed step on a connection: its text with the codes behind it, so that
// a caller tells the cause by SQLite's and the system's codes, never by words.
struct SqlFailure {
  std::string text;
  int code = SQLITE_ERROR;  // extended result code
  int system_errno = 0;

  bool disk_full() const;
  bool interrupted() const { return (code & 0xff) == SQLITE_INTERRUPT; }
};
inline std::ostream& operator<<(std::ostream& out, const SqlFailure& failure) { return out << failure.text; }

template <class T>
using SqlResult = std::expected<T, SqlFailure>;

// The last error on `db`.
SqlFailure sql_failure(sqlite3* db);

inline std::unexpected<SqlFailure> fail(SqlFailure failure) { return std::unexpected<SqlFailure>(std::move(failure)); }

}  // namespace quarrow
