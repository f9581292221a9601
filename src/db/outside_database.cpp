#include "db/outside_database.h"

#include <cctype>

#include "db/sql_text.h"
#include "db/untrusted_sql.h"
#include "platform/fs.h"
#include "platform/program_end.h"

namespace quarrow {
namespace {

constexpr int k_busy_timeout_ms = 5000;
// SQLite calls the progress handler after this many virtual-machine steps:
// often enough that a deadline is kept within milliseconds.
constexpr int k_progress_steps = 1000;

Result<void> set_switch(sqlite3* db, int option, int value, const char* what) {
  int now = -1;
  if (sqlite3_db_config(db, option, value, &now) != SQLITE_OK || now != value)
    return fail(std::string("could not switch off ") + what + " on the connection");
  return ok();
}

bool is_past(const StatementStop& when) {
  return std::chrono::steady_clock::now() >= when.deadline || work_is_stopped(when.stop);
}

// The keyword at `at` in lower case, and where it ends.
std::string next_word(std::string_view sql, std::size_t& at) {
  at = skip_blanks_and_comments(sql, at);
  std::string word;
  while (at < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[at])) || sql[at] == '_'))
    word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(sql[at++]))));
  return word;
}

}  // namespace

Result<void> shut_out_schema_code(sqlite3* db) {
  if (auto off = set_switch(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, "triggers"); !off) return off;
  if (auto off = set_switch(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, "views"); !off) return off;
  return set_switch(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "the trusted schema");
}

void stop_statements_at(sqlite3* db, const StatementStop* when) {
  // The program's end stops them at once too: the exit gives the page's own
  // statements a moment to end, but a backup's copy and checks need none,
  // and a copy let run on may reach its last writes, which no interrupt stops.
  auto stop = [](void* data) { return is_past(*static_cast<const StatementStop*>(data)) ? 1 : 0; };
  sqlite3_progress_handler(db, k_progress_steps, stop, const_cast<StatementStop*>(when));
}

Result<SqliteHandle> open_outside_database(const std::filesystem::path& path, int flags, const StatementStop* when) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags & ~SQLITE_OPEN_CREATE, nullptr);
  SqliteHandle handle(raw);
  if (rc != SQLITE_OK) return fail(std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)) + ": " + path_text(path));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, k_busy_timeout_ms);
  if (auto hardened = harden_connection(raw); !hardened) return fail(hardened.error());
  if (auto shut = shut_out_schema_code(raw); !shut) return fail(shut.error());
  if (when) stop_statements_at(raw, when);
  return handle;
}

std::string created_kind(std::string_view sql) {
  std::size_t at = 0;
  if (next_word(sql, at) != "create") return {};
  std::string kind = next_word(sql, at);
  if (kind == "temporary") return "temp";
  if (kind == "unique") return next_word(sql, at);
  return kind;
}

Result<std::optional<std::string>> schema_code_object(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  const char* sql = "SELECT type, name, rootpage, sql FROM sqlite_master";
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> rows(raw, sqlite3_finalize);
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    auto text = [&](int column) {
      auto value = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), column));
      return std::string(value ? value : "");
    };
    std::string type = text(0), name = text(1), statement = text(3);
    // A row without a statement names an index SQLite made for a constraint.
    std::string kind = statement.empty() ? type : created_kind(statement);
    const bool virtual_table = type == "table" && sqlite3_column_int64(rows.get(), 2) == 0;
    if (type == "trigger" || type == "view" || virtual_table) return type + " " + name;
    if (kind != "table" && kind != "index") return (kind.empty() ? type : kind) + " " + name;
  }
  if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
  return std::nullopt;
}

}  // namespace quarrow
