#pragma once
// The row counters of AUTOINCREMENT tables. SQLite numbers a new row of such a
// table one past the larger of the table's sqlite_sequence value and its
// largest rowid, and refuses the row with its full code (the same code a full
// disk gets) once that counter stands at the largest 64-bit integer.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace quarrow {

struct RowCounter {
  std::string table;
  // The larger of the table's sqlite_sequence value, read as SQLite reads
  // it, and its largest rowid; 0 when both are lower.
  std::int64_t highest = 0;
};

// Every AUTOINCREMENT table of the main database with its counter, as SQLite
// parsed the schema. Reads, for each such table, its largest rowid (one seek
// to the end of its b-tree) and its own row of sqlite_sequence.
Result<std::vector<RowCounter>> autoincrement_counters(sqlite3* db);

// How many more rows SQLite will number by the counter.
std::int64_t rows_left(const RowCounter& counter);

// True when an AUTOINCREMENT table of `db` has no row number left; false also
// when the counters cannot be read. Runs statements of its own on `db`, so
// the error of an earlier step must be read before.
bool has_exhausted_counter(sqlite3* db);

}  // namespace quarrow
