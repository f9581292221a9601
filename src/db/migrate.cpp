/*
 * Brings an open database up to a given migration list and keeps a table of what was run.
 * apply_migrations creates that table if needed, reads it into a map, refuses the database if a
 * row disagrees with the list, then runs the versions the map lacks, one by one. The map is read
 * once, before the first migration. Migrations commit separately, so a failure keeps the earlier
 * ones and the next call goes on from there. check_fully_migrated repeats the reading and
 * comparing but writes nothing.
 */
#include "db/migrate.h"

#include <chrono>
#include <map>
#include <string>

#include "db/checksums.h"
#include "db/connection.h"
#include "db/sqlite_error.h"

namespace quarrow {
namespace {

constexpr const char* k_create_bookkeeping = R"(CREATE TABLE IF NOT EXISTS applied_migration (
  version BIGINT PRIMARY KEY,
  description TEXT NOT NULL,
  installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  success BOOLEAN NOT NULL,
  checksum BLOB NOT NULL,
  execution_time BIGINT NOT NULL
))";

struct AppliedMigration {
  std::string checksum;  // raw bytes
  bool success = false;
};

// Owns one prepared statement for a scope and finalizes it on the way out. A failed prepare leaves
// null, which callers test before binding; finalizing null does nothing. Keep instances local and
// uncopied, since a copy would finalize the same statement again.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }
  // Reads the connection's latest error, so it has to be called before anything else uses the
  // connection.
  SqlFailure error() const { return sql_failure(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A refusal of the bookkeeping itself, with no SQLite error behind it.
SqlFailure refusal(std::string text) { return {std::move(text), SQLITE_ERROR, 0}; }

SqlResult<void> run(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sql_failure(db));
  return {};
}

SqlResult<std::map<std::int64_t, AppliedMigration>> read_applied(sqlite3* db) {
  Statement select(db, "SELECT version, checksum, success FROM applied_migration ORDER BY version");
  if (!select) return fail(select.error());
  std::map<std::int64_t, AppliedMigration> applied;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    // An empty or NULL blob comes back as a null pointer with size 0; it is stored as an empty
    // string, which then fails the checksum comparison.
    auto* bytes = static_cast<const char*>(sqlite3_column_blob(select.get(), 1));
    int size = sqlite3_column_bytes(select.get(), 1);
    applied[sqlite3_column_int64(select.get(), 0)] =
        AppliedMigration{std::string(bytes ? bytes : "", std::size_t(size)), sqlite3_column_int(select.get(), 2) != 0};
  }
  if (rc != SQLITE_DONE) return fail(select.error());
  return applied;
}

SqlResult<void> check_applied(const std::map<std::int64_t, AppliedMigration>& applied,
                           const std::vector<Migration>& migrations) {
  std::map<std::int64_t, const Migration*> known;
  for (const auto& migration : migrations) known[migration.version] = &migration;
  for (const auto& [version, record] : applied) {
    auto v = std::to_string(version);
    // Tested before the look-up, so a row marked unsuccessful is refused even when the list does
    // not know its version.
    if (!record.success) return fail(refusal("migration " + v + " is partially applied; the database needs repair"));
    auto it = known.find(version);
    if (it == known.end())
      return fail(refusal("migration " + v + " was previously applied but is missing in the resolved migrations"));
    Sha384 shipped = sha384(it->second->sql);
    if (record.checksum != std::string_view(reinterpret_cast<const char*>(shipped.data()), shipped.size()))
      return fail(refusal("migration " + v + " was previously applied but has been modified"));
  }
  return {};
}

SqlResult<void> record_migration(sqlite3* db, const Migration& migration) {
  // The row is written before the commit, whose duration belongs to the measured time, so
  // execution_time starts as -1 and record_execution_time fills it in afterwards.
  Statement insert(db,
                   "INSERT INTO applied_migration (version, description, success, checksum, execution_time) "
                   "VALUES (?1, ?2, TRUE, ?3, -1)");
  if (!insert) return fail(insert.error());
  Sha384 checksum = sha384(migration.sql);
  sqlite3_bind_int64(insert.get(), 1, migration.version);
  sqlite3_bind_text(insert.get(), 2, migration.description.data(), int(migration.description.size()), SQLITE_STATIC);
  sqlite3_bind_blob(insert.get(), 3, checksum.data(), int(checksum.size()), SQLITE_STATIC);
  if (sqlite3_step(insert.get()) != SQLITE_DONE) return fail(insert.error());
  return {};
}

SqlResult<void> record_execution_time(sqlite3* db, std::int64_t version, std::int64_t nanoseconds) {
  Statement update(db, "UPDATE applied_migration SET execution_time = ?1 WHERE version = ?2");
  if (!update) return fail(update.error());
  sqlite3_bind_int64(update.get(), 1, nanoseconds);
  sqlite3_bind_int64(update.get(), 2, version);
  if (sqlite3_step(update.get()) != SQLITE_DONE) return fail(update.error());
  return {};
}

SqlResult<void> apply_one(sqlite3* db, const Migration& migration) {
  auto started = std::chrono::steady_clock::now();
  // Takes the write lock up front, so a competing writer is met before the migration has run a
  // statement. If this fails there is no transaction to roll back.
  if (auto begun = run(db, "BEGIN IMMEDIATE"); !begun) return begun;
  auto applied = run(db, migration.sql.c_str());
  // Written inside the migration's own transaction, so the schema change and its row are kept or
  // dropped together.
  if (applied) applied = record_migration(db, migration);
  if (applied) applied = run(db, "COMMIT");
  if (!applied) {
    // The rollback's own outcome would replace the codes of the failure.
    (void)run(db, "ROLLBACK");
    applied.error().text = "migration " + std::to_string(migration.version) + " (" + migration.description +
                           ") failed: " + applied.error().text;
    return applied;
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  // Runs after the commit: if it fails, the caller gets an error although the migration is in
  // place, and the next load skips that version with execution_time still -1.
  return record_execution_time(db, migration.version, elapsed.count());
}

}  // namespace

SqlResult<void> apply_migrations(sqlite3* db, const std::vector<Migration>& migrations) {
  if (auto created = run(db, k_create_bookkeeping); !created) return created;
  auto applied = read_applied(db);
  if (!applied) return fail(applied.error());
  if (auto checked = check_applied(*applied, migrations); !checked) return checked;
  for (const auto& migration : migrations) {
    // Decided per version, not by the highest one recorded: with 1 and 3 recorded and 1, 2, 3
    // listed, 2 is still applied.
    if (applied->contains(migration.version)) continue;
    if (auto done = apply_one(db, migration); !done) return done;
  }
  return {};
}

SqlResult<void> check_fully_migrated(sqlite3* db, const std::vector<Migration>& migrations) {
  // The table is not created here, so a database without it fails at this read.
  auto applied = read_applied(db);
  if (!applied) return fail(applied.error());
  if (auto checked = check_applied(*applied, migrations); !checked) return checked;
  for (const auto& migration : migrations) {
    if (!applied->contains(migration.version))
      return fail(refusal("migration " + std::to_string(migration.version) + " is not applied"));
  }
  return {};
}

}  // namespace quarrow
