#include "db/untrusted_sql.h"

#include <string>

namespace quarrow {
namespace {

Result<void> set_flag(sqlite3* db, int option, int value, const char* what) {
  int now = -1;
  if (sqlite3_db_config(db, option, value, &now) != SQLITE_OK || now != value)
    return fail(std::string("could not set ") + what + " on the connection");
  return ok();
}

}  // namespace

int untrusted_sql_authorizer(void*, int action, const char*, const char* arg2, const char*, const char*) {
  if (action == SQLITE_FUNCTION && arg2 && sqlite3_stricmp(arg2, "fts3_tokenizer") == 0) return SQLITE_DENY;
  return SQLITE_OK;
}

Result<void> harden_connection(sqlite3* db) {
  if (auto off = set_flag(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, "the tokenizer switch"); !off) return off;
  if (auto off = set_flag(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "the extension switch"); !off) return off;
  if (auto on = set_flag(db, SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive mode"); !on) return on;
  if (sqlite3_set_authorizer(db, untrusted_sql_authorizer, nullptr) != SQLITE_OK)
    return fail("could not set the authorizer on the connection");
  return ok();
}

}  // namespace quarrow
