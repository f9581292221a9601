/*
 * Compares a database's schema with the one the migrations produce. recorded_versions and
 * migrations_of_versions narrow the list to what a database says it has had, migrated_schema
 * builds the schema for such a list in memory, and schema_difference names the first object that
 * deviates. Both sides are read by read_schema, so they are folded and sorted alike, which the
 * comparison depends on.
 */
#include "db/own_schema.h"

#include <algorithm>
#include <memory>

#include "db/connection.h"
#include "db/migrate.h"
#include "db/sql_text.h"

namespace quarrow {
namespace {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Result<Statement> prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
  return Statement(raw, sqlite3_finalize);
}

std::string column_text(sqlite3_stmt* statement, int column) {
  auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? text : "";
}

std::string described(const SchemaRow& row) { return row.type + " " + row.name; }

}  // namespace

Result<std::vector<SchemaRow>> read_schema(sqlite3* db) {
  auto rows = prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_master");
  if (!rows) return fail(rows.error());
  std::vector<SchemaRow> schema;
  int rc;
  while ((rc = sqlite3_step(rows->get())) == SQLITE_ROW) {
    SchemaRow row{column_text(rows->get(), 0), column_text(rows->get(), 1), column_text(rows->get(), 2), std::nullopt};
    // The type is asked before the text is fetched, while it still describes the stored value.
    // NULL stays distinct from an empty statement.
    if (sqlite3_column_type(rows->get(), 3) != SQLITE_NULL) row.sql = fold_blanks(column_text(rows->get(), 3));
    schema.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
  // Rows come back in no promised order, so sorting keeps the order of creation from counting as a
  // difference.
  std::ranges::sort(schema);
  return schema;
}

Result<std::vector<SchemaRow>> migrated_schema(const std::vector<Migration>& migrations) {
  // With the study flag off, open_database neither switches the journal mode nor migrates, so the
  // migrations are applied explicitly below. The database vanishes with its handle, so the schema
  // is read before returning.
  auto fresh = open_database(DatabaseTarget{":memory:", false}, {});
  if (!fresh) return fail(fresh.error());
  if (auto migrated = apply_migrations(fresh->get(), migrations); !migrated) return fail(migrated.error().text);
  return read_schema(fresh->get());
}

Result<std::vector<std::int64_t>> recorded_versions(sqlite3* db) {
  auto count = prepare(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'applied_migration'");
  if (!count) return fail(count.error());
  if (sqlite3_step(count->get()) != SQLITE_ROW) return fail(sqlite3_errmsg(db));
  std::vector<std::int64_t> versions;
  // Selecting from a missing table would fail at prepare; stopping here makes a database without
  // bookkeeping an empty list instead of an error.
  if (sqlite3_column_int64(count->get(), 0) < 1) return versions;
  auto rows = prepare(db, "SELECT version FROM applied_migration ORDER BY version");
  if (!rows) return fail(rows.error());
  int rc;
  while ((rc = sqlite3_step(rows->get())) == SQLITE_ROW) versions.push_back(sqlite3_column_int64(rows->get(), 0));
  if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
  return versions;
}

std::vector<Migration> migrations_of_versions(const std::vector<Migration>& migrations,
                                              const std::vector<std::int64_t>& versions) {
  std::vector<Migration> chosen;
  // The result follows the order of `migrations`, not of `versions`; a version that the list does
  // not contain is dropped silently.
  for (const auto& migration : migrations)
    if (std::ranges::find(versions, migration.version) != versions.end()) chosen.push_back(migration);
  return chosen;
}

Result<std::optional<std::string>> schema_difference(sqlite3* db, const std::vector<SchemaRow>& expected) {
  auto actual = read_schema(db);
  if (!actual) return fail(actual.error());
  // Both lists are sorted: the first row that is not in the other list names the difference.
  auto [in_actual, in_expected] = std::ranges::mismatch(*actual, expected);
  // The ends are ruled out first because the last line dereferences both iterators.
  if (in_actual == actual->end() && in_expected == expected.end()) return std::nullopt;
  if (in_actual == actual->end()) return described(*in_expected);
  if (in_expected == expected.end()) return described(*in_actual);
  // In sorted lists the smaller row is the one the other list lacks: with "index a", "table note"
  // against "table note" alone, the first pair differs and "index a" is named.
  return described(std::min(*in_actual, *in_expected));
}

}  // namespace quarrow
