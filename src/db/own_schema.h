#pragma once
// The schema this program's migrations make, and the schema table of a
// database from outside compared with it: the same tables, columns,
// constraints and indexes, row by row, by the statements SQLite stores.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/migrations.h"
#include "platform/result.h"

namespace quarrow {

// One row of a schema table. The statement has its blanks and comments folded
// (fold_blanks), so that the line ends a migration text was written with,
// which SQLite keeps in the statement it stores, change nothing; an index
// SQLite made for a constraint has none.
struct SchemaRow {
  std::string type;
  std::string name;
  std::string table;
  std::optional<std::string> sql;
  friend auto operator<=>(const SchemaRow&, const SchemaRow&) = default;
};

// The rows of the schema table of `db`, in order of type and name. Reads the
// schema table alone.
Result<std::vector<SchemaRow>> read_schema(sqlite3* db);

// The schema of a fresh database after `migrations` have been applied to it,
// the bookkeeping table included; built in memory.
Result<std::vector<SchemaRow>> migrated_schema(const std::vector<Migration>& migrations);

// The versions `applied_migration` records, in order; none when there is no
// such table. Reads that one column alone.
Result<std::vector<std::int64_t>> recorded_versions(sqlite3* db);

// The migrations of `migrations` whose versions are among `versions`, in order.
std::vector<Migration> migrations_of_versions(const std::vector<Migration>& migrations,
                                              const std::vector<std::int64_t>& versions);

// The first object in which the schema of `db` and `expected` differ, as its
// kind and name ("table note"); none when they are the same.
Result<std::optional<std::string>> schema_difference(sqlite3* db, const std::vector<SchemaRow>& expected);

}  // namespace quarrow
