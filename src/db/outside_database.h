#pragma once
// Connections to database files that came from outside the program (a backup
// being restored, its staged copy): nothing the file brings runs on them. Its
// triggers never fire, its views are never read, its schema may call only
// innocuous functions, and a deadline can stop every statement.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "db/connection.h"
#include "platform/program_end.h"
#include "platform/result.h"

namespace quarrow {

using SteadyTime = std::chrono::steady_clock::time_point;

// Switches off the file's triggers and views and its trusted schema on `db`.
Result<void> shut_out_schema_code(sqlite3* db);

// When the statements on a connection stop: at `deadline`, or once `stop`
// says so; the caller may move the deadline between statements.
struct StatementStop {
  SteadyTime deadline = SteadyTime::max();
  StopCheck stop;
};

// From now on every statement on `db` is interrupted (SQLITE_INTERRUPT) once
// `when` says so or the program is ending; `when` must outlive the connection.
void stop_statements_at(sqlite3* db, const StatementStop* when);

// Opens an existing file (never created) with `flags`, extended result codes,
// a 5 s busy timeout, the core's hardening and the switches above; with
// `when`, its statements stop as it says.
Result<SqliteHandle> open_outside_database(const std::filesystem::path& path, int flags,
                                           const StatementStop* when = nullptr);

// The first trigger, view or virtual table in the schema, as its kind and
// name ("trigger t"); none when the schema holds tables and indexes alone.
// Reads the schema table only; a row is judged by the statement SQLite runs
// for it, whatever its type column says.
Result<std::optional<std::string>> schema_code_object(sqlite3* db);

// The kind of object a schema statement creates ("table", "index", "view",
// "trigger", "virtual", "temp"...), the word after CREATE with UNIQUE skipped,
// in lower case; empty for a text that is not a CREATE statement.
std::string created_kind(std::string_view sql);

}  // namespace quarrow
