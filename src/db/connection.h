#pragma once
// Opening a database for the page's SQL facility. Two connection strings are
// accepted: "sqlite:vrno.db" (the study database in the data folder, created
// when missing, put in write-ahead-log mode and migrated) and "sqlite:" plus
// an absolute path (an existing file opened as it is, e.g. a staged restore,
// with its triggers and views switched off).
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/migrations.h"
#include "db/sqlite_error.h"
#include "db/running_statements.h"
#include "platform/result.h"

namespace quarrow {

struct SqliteCloser {
  void operator()(sqlite3* db) const { close_connection(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

struct DatabaseTarget {
  std::filesystem::path path;
  bool is_study_database = false;  // created when missing, WAL, migrated
};

// Where a connection string points; an error for any other form.
Result<DatabaseTarget> resolve_connection_string(std::string_view url);

// Opens the target with foreign keys on and a 5 s busy timeout; the study
// database also gets WAL with synchronous=NORMAL and its pending migrations.
Result<SqliteHandle> open_database(const DatabaseTarget& target, const std::vector<Migration>& migrations);

// Applies the pending migrations to an open copy as the study database's
// load does, keeping the file's journal mode, then checks its bookkeeping as
// the next load will: a copy that is to become the study database meets the
// load it will meet after the swap.
SqlResult<void> migrate_database_copy(sqlite3* db, const std::vector<Migration>& migrations);

// Runs SQL that returns nothing, e.g. a PRAGMA; the error is SQLite's text.
Result<void> exec_sql(sqlite3* db, const char* sql);

}  // namespace quarrow
