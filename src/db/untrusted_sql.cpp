#include "db/untrusted_sql.h"

#include <string>

#include "db/running_statements.h"

namespace quarrow {
namespace {

Result<void> set_flag(sqlite3* db, int option, int value, const char* what) {
  int now = -1;
  if (sqlite3_db_config(db, option, value, &now) != SQLITE_OK || now != value)
    return fail(std::string("could not set ") + what + " on the connection");
  return ok();
}

// Pragmas that set state of the whole process rather than of their
// connection: a heap limit or a folder taken by every later statement of every
// connection, until the process ends.
bool is_process_wide_pragma(const char* name) {
  for (const char* process_wide : {"hard_heap_limit", "soft_heap_limit", "temp_store_directory", "data_store_directory"})
    if (sqlite3_stricmp(name, process_wide) == 0) return true;
  return false;
}

}  // namespace

int untrusted_sql_authorizer(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  if (statements_stopped()) return SQLITE_DENY;
  if (action == SQLITE_FUNCTION && arg2 && sqlite3_stricmp(arg2, "fts3_tokenizer") == 0) return SQLITE_DENY;
  if (action == SQLITE_PRAGMA && arg1 && is_process_wide_pragma(arg1)) return SQLITE_DENY;
  return SQLITE_OK;
}

Result<void> harden_connection(sqlite3* db) {
  if (auto off = set_flag(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, "the tokenizer switch"); !off) return off;
  if (auto off = set_flag(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "the extension switch"); !off) return off;
  if (auto on = set_flag(db, SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive mode"); !on) return on;
  if (sqlite3_set_authorizer(db, untrusted_sql_authorizer, nullptr) != SQLITE_OK)
    return fail("could not set the authorizer on the connection");
  register_connection(db);
  return ok();
}

}  // namespace quarrow
