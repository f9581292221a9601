#pragma once
// Every connection the core opens is listed from its hardening until it
// closes, so that the exit can stop whatever statement runs on any of them:
// a page's endless select, a restore check of a large file.
#include <sqlite3.h>

namespace quarrow {

// Lists a connection; harden_connection does this for every connection.
void register_connection(sqlite3* db);

// Takes a connection off the list and closes it. Every connection that
// harden_connection set up is closed through here: the exit may interrupt a
// listed connection at any moment.
void close_connection(sqlite3* db);

// Interrupts the statement running on every listed connection, and from now
// on refuses every statement a hardened connection prepares (the untrusted
// authorizer answers no). Called again, it interrupts again: a statement
// prepared just before the first call starts afresh and runs on otherwise.
void stop_all_statements();

// True once stop_all_statements has been called.
bool statements_stopped();

}  // namespace quarrow
