#pragma once
// Running the page's SQL on one connection. Parameters are written "$1",
// "$2", … and bound by name from the list of values, so a query may use "$1"
// twice; a query whose parameters do not match the values is refused.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

namespace quarrow {

struct ExecuteOutcome {
  std::int64_t rows_affected = 0;
  std::optional<std::int64_t> last_insert_id;  // none when nothing was inserted
};

struct SelectedRows {
  std::string table;            // the rows not sent ahead, as a row table
  std::size_t pieces_sent = 0;  // row tables handed to the piece sink before it
};

// Takes a finished piece of a select's rows, as a row table of its own, while
// the rest is still being read.
using RowPieceSink = std::function<void(std::string table)>;

// The rows as a row table: a JSON list of segments {"columns": [names],
// "rows": [[values in column order], ...]}, one per statement that returned
// rows; about half the text of the same rows as objects, which matters when a
// large result crosses into the web view. INTEGER and REAL are numbers, TEXT
// strings, BLOB arrays of byte values, NULL null. With a piece sink, every
// k_row_piece_bytes of text goes to the sink as soon as it is written, so
// that a large result can travel while the rest is read.
inline constexpr std::size_t k_row_piece_bytes = 128 * 1024;
Result<SelectedRows> select_row_table_json(sqlite3* db, std::string_view query, const Json& values,
                                           const RowPieceSink& pieces = {});

Result<ExecuteOutcome> execute_statements(sqlite3* db, std::string_view query, const Json& values);

}  // namespace quarrow
