#pragma once
// Running the page's SQL on one connection. Parameters are written "$1",
// "$2", … and bound by name from the list of values, so a query may use "$1"
// twice; a query whose parameters do not match the values is refused.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/command.h"

namespace quarrow {

struct ExecuteOutcome {
  std::int64_t rows_affected = 0;
  std::optional<std::int64_t> last_insert_id;  // none when nothing was inserted
};

struct SelectedRows {
  std::string table;            // the rows not sent ahead, as a row table
  std::size_t pieces_sent = 0;  // row tables handed to the piece sink before it
};

// The rows as a row table (shell/row_table.h): segments of column names and
// value arrays in column order, INTEGER and REAL as numbers, TEXT as strings,
// BLOB as arrays of byte values, NULL as null. With a piece sink, every
// k_row_piece_bytes of text goes to the sink as soon as it is written, so
// that a large result can travel while the rest is read.
inline constexpr std::size_t k_row_piece_bytes = 128 * 1024;
Result<SelectedRows> select_row_table_json(sqlite3* db, std::string_view query, const Json& values,
                                           const RowTablePieceSink& pieces = {});

Result<ExecuteOutcome> execute_statements(sqlite3* db, std::string_view query, const Json& values);

}  // namespace quarrow
