#include "db/connection.h"

#include "db/migrate.h"
#include "db/outside_database.h"
#include "db/sqlite_error.h"
#include "db/untrusted_sql.h"
#include "platform/folders.h"
#include "platform/fs.h"

namespace quarrow {
namespace {

constexpr int k_busy_timeout_ms = 5000;

std::string invalid_url(std::string_view url) {
  return "invalid connection string \"" + std::string(url) +
         "\": expected \"sqlite:vrno.db\" or \"sqlite:\" followed by an absolute path";
}

Result<std::string> pragma_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return fail(sqlite_error_text(db));
  int rc = sqlite3_step(stmt);
  std::string value = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "";
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(sqlite_error_text(db));
  return value;
}

// A file written by "VACUUM INTO" (a restored snapshot) is in rollback-journal
// mode, so the mode is set at every load, not only when the file is created.
Result<void> use_write_ahead_log(sqlite3* db) {
  auto mode = pragma_text(db, "PRAGMA journal_mode = WAL");
  if (!mode) return fail(mode.error());
  if (*mode != "wal") return fail("could not put the database in write-ahead-log mode (journal mode " + *mode + ")");
  return exec_sql(db, "PRAGMA synchronous = NORMAL");
}

Result<SqliteHandle> open_handle(const std::filesystem::path& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  SqliteHandle handle(raw);
  if (rc != SQLITE_OK) {
    std::string text = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return fail(text + ": " + path_text(path));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, k_busy_timeout_ms);
  if (auto hardened = harden_connection(raw); !hardened) return fail(hardened.error());
  return handle;
}

}  // namespace

Result<void> exec_sql(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sqlite_error_text(db));
  return ok();
}

Result<DatabaseTarget> resolve_connection_string(std::string_view url) {
  if (!url.starts_with(k_connection_prefix)) return fail(invalid_url(url));
  std::string name = database_file_name(url);
  if (url == k_study_database_url) {
    auto dir = app_data_dir();
    if (!dir) return fail(dir.error());
    return DatabaseTarget{*dir / name, true};
  }
  std::filesystem::path path(name);
  if (name.empty() || !path.is_absolute()) return fail(invalid_url(url));
  return DatabaseTarget{path, false};
}

Result<SqliteHandle> open_database(const DatabaseTarget& target, const std::vector<Migration>& migrations) {
  if (target.is_study_database) {
    std::error_code ec;
    std::filesystem::create_directories(target.path.parent_path(), ec);
    if (ec) return fail(io_error_text(ec, target.path.parent_path()));
  }
  // Only the facility's serial worker uses a connection, never two threads at
  // once, so SQLite's per-call locking would be pure cost on large selects.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (target.is_study_database ? SQLITE_OPEN_CREATE : 0);
  auto handle = open_handle(target.path, flags);
  if (!handle) return handle;
  sqlite3* db = handle->get();
  // Any other file came from outside: a staged restore the page inspects.
  if (!target.is_study_database) {
    if (auto shut = shut_out_schema_code(db); !shut) return fail(shut.error());
  }
  // Reading the schema first turns a file that is not a database into a clear error.
  if (auto checked = exec_sql(db, "SELECT COUNT(*) FROM sqlite_master"); !checked) return fail(checked.error());
  if (auto on = exec_sql(db, "PRAGMA foreign_keys = ON"); !on) return fail(on.error());
  if (target.is_study_database) {
    if (auto wal = use_write_ahead_log(db); !wal) return fail(wal.error());
    if (auto migrated = apply_migrations(db, migrations); !migrated) return fail(migrated.error().text);
  }
  return handle;
}

SqlResult<void> migrate_database_copy(sqlite3* db, const std::vector<Migration>& migrations) {
  if (sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sql_failure(db));
  if (auto migrated = apply_migrations(db, migrations); !migrated) return migrated;
  return check_fully_migrated(db, migrations);
}

}  // namespace quarrow
