#include "db/row_counters.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

namespace quarrow {
namespace {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Result<Statement> prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
  return Statement(raw, sqlite3_finalize);
}

// The first column of the statement's first row as an integer (0 for none
// or NULL), converted as SQLite converts any value to an integer.
Result<std::int64_t> first_integer(sqlite3* db, sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
  return sqlite3_column_int64(statement, 0);
}

Result<std::vector<std::string>> table_names(sqlite3* db) {
  auto rows = prepare(db, "SELECT name FROM main.sqlite_master WHERE type = 'table'");
  if (!rows) return fail(rows.error());
  std::vector<std::string> names;
  int rc;
  while ((rc = sqlite3_step(rows->get())) == SQLITE_ROW) {
    auto name = reinterpret_cast<const char*>(sqlite3_column_text(rows->get(), 0));
    if (name) names.emplace_back(name);
  }
  if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
  return names;
}

// Whether SQLite parsed the table's INTEGER PRIMARY KEY as AUTOINCREMENT.
// "rowid" names that column; a table without rowids has none and is not
// described, so it counts as no AUTOINCREMENT table, as it cannot be one.
bool is_autoincrement(sqlite3* db, const std::string& table) {
  int autoincrement = 0;
  const int rc = sqlite3_table_column_metadata(db, "main", table.c_str(), "rowid", nullptr, nullptr, nullptr, nullptr,
                                               &autoincrement);
  return rc == SQLITE_OK && autoincrement != 0;
}

// The table's name as an SQL identifier.
std::string quoted_identifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

// max(rowid) is one seek to the last entry of the table's b-tree.
Result<std::int64_t> largest_rowid(sqlite3* db, const std::string& table) {
  auto largest = prepare(db, "SELECT max(rowid) FROM main." + quoted_identifier(table));
  if (!largest) return fail(largest.error());
  return first_integer(db, largest->get());
}

// SQLite takes the first row of sqlite_sequence, in rowid order, that names
// the table, and converts its value to an integer whatever its type.
Result<std::int64_t> recorded_sequence(sqlite3* db, const std::string& table) {
  auto sequence = prepare(db, "SELECT seq FROM main.sqlite_sequence WHERE name = ?1 ORDER BY rowid LIMIT 1");
  if (!sequence) return fail(sequence.error());
  sqlite3_bind_text(sequence->get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
  return first_integer(db, sequence->get());
}

Result<RowCounter> counter_of(sqlite3* db, const std::string& table) {
  auto rowid = largest_rowid(db, table);
  if (!rowid) return fail(rowid.error());
  auto sequence = recorded_sequence(db, table);
  if (!sequence) return fail(sequence.error());
  return RowCounter{table, std::max({std::int64_t{0}, *rowid, *sequence})};
}

}  // namespace

Result<std::vector<RowCounter>> autoincrement_counters(sqlite3* db) {
  auto tables = table_names(db);
  if (!tables) return fail(tables.error());
  std::vector<RowCounter> counters;
  for (const auto& table : *tables) {
    if (!is_autoincrement(db, table)) continue;
    auto counter = counter_of(db, table);
    if (!counter) return fail(counter.error());
    counters.push_back(std::move(*counter));
  }
  return counters;
}

std::int64_t rows_left(const RowCounter& counter) {
  return std::numeric_limits<std::int64_t>::max() - std::max(std::int64_t{0}, counter.highest);
}

bool has_exhausted_counter(sqlite3* db) {
  try {
    auto counters = autoincrement_counters(db);
    return counters && std::ranges::any_of(*counters, [](const RowCounter& counter) { return rows_left(counter) == 0; });
  } catch (const std::exception&) {
    return false;  // no memory for the look-up
  }
}

}  // namespace quarrow
