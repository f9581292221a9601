#pragma once
// SQLite's error texts as the page reads them: a full disk (or a database at
// its size limit) and a table out of row numbers are said in the learner's
// words, everything else is SQLite's own message.
#include <sqlite3.h>

#include <expected>
#include <ostream>
#include <string>
#include <string_view>

namespace quarrow {

// The learner's text for a row refused because its AUTOINCREMENT table has
// numbered the largest row SQLite allows: SQLite gives it the full-disk code.
inline constexpr std::string_view k_row_numbers_exhausted_text =
    "학습 데이터의 기록 번호가 한계에 이르러 새 기록을 저장할 수 없습니다.";

// The text of the last error on `db`, as sql_failure tells it.
std::string sqlite_error_text(sqlite3* db);

// A failed step on a connection: its text with the codes behind it, so that
// a caller tells the cause by SQLite's and the system's codes, never by words.
struct SqlFailure {
  std::string text;
  int code = SQLITE_ERROR;  // extended result code
  int system_errno = 0;
  // SQLite's full code came from a table out of row numbers, not from the disk.
  bool row_numbers_exhausted = false;

  // True when the step failed because the disk is full: SQLite's full code
  // (unless a table ran out of row numbers), or an I/O error whose system
  // error is ENOSPC or EDQUOT.
  bool disk_full() const;
  bool interrupted() const { return (code & 0xff) == SQLITE_INTERRUPT; }
};
inline std::ostream& operator<<(std::ostream& out, const SqlFailure& failure) { return out << failure.text; }

template <class T>
using SqlResult = std::expected<T, SqlFailure>;

// The last error on `db`. For SQLite's plain full code it looks at the
// database's row counters, after reading the error, since that look-up runs
// statements of its own; the error is taken for a full disk when the look-up
// fails.
SqlFailure sql_failure(sqlite3* db);

inline std::unexpected<SqlFailure> fail(SqlFailure failure) { return std::unexpected<SqlFailure>(std::move(failure)); }

}  // namespace quarrow
