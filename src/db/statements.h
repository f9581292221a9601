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

// The rows as a row table (shell/row_table.h): segments of column names and
// value arrays in column order, INTEGER and REAL as numbers, TEXT as strings,
// BLOB as arrays of byte values, NULL as null.
Result<std::string> select_row_table_json(sqlite3* db, std::string_view query, const Json& values);

Result<ExecuteOutcome> execute_statements(sqlite3* db, std::string_view query, const Json& values);

}  // namespace quarrow
