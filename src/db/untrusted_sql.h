#pragma once
// Every connection the core opens runs SQL it does not fully trust: the
// page's statements, and the core's own on files that came from outside (a
// staged restore). Such connections get SQLite's own advice for that case.
#include <sqlite3.h>

#include "platform/result.h"

namespace quarrow {

// Turns off the two-argument fts3_tokenizer() and extension loading, turns on
// defensive mode and installs `untrusted_sql_authorizer`.
Result<void> harden_connection(sqlite3* db);

// Refuses fts3_tokenizer() in any form: even with its two-argument form off,
// SQLite answers a tokenizer's address, and takes a new one, for an argument
// bound as a parameter. Everything else is allowed. An authorizer that
// replaces it for a while hands every action it does not decide itself to
// this one, and puts it back afterwards.
int untrusted_sql_authorizer(void*, int action, const char* arg1, const char* arg2, const char*, const char*);

}  // namespace quarrow
