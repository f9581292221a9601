#pragma once
// Every connection the core opens runs SQL it does not fully trust: the
// page's statements, and the core's own on files that came from outside (a
// staged restore). Such connections get SQLite's own advice for that case.
#include <sqlite3.h>

#include "db/running_statements.h"
#include "platform/result.h"

namespace quarrow {

// Turns off the two-argument fts3_tokenizer() and extension loading, turns on
// defensive mode, installs `untrusted_sql_authorizer` and lists the
// connection for the exit (close it with close_connection).
Result<void> harden_connection(sqlite3* db);

// Refuses fts3_tokenizer() in any form: even with its two-argument form off,
// SQLite answers a tokenizer's address, and takes a new one, for an argument
// bound as a parameter. Refuses the pragmas that change the whole process
// rather than their connection (heap limits, the temporary and data folders),
// whatever their case or schema prefix, and every statement once the exit
// has stopped them (stop_all_statements). Everything else is allowed. An
// authorizer that replaces it for a while hands every action it does not
// decide itself to this one, and puts it back afterwards.
int untrusted_sql_authorizer(void*, int action, const char* arg1, const char* arg2, const char*, const char*);

}  // namespace quarrow
