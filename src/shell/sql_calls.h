#pragma once
// The sql|load, sql|execute, sql|execute_batch, sql|select and sql|close calls: their arguments
// decoded with the protocol's error texts, their answers turned into replies.
#include <string>

#include "db/sql_facility.h"
#include "shell/command.h"

namespace quarrow {

// `command` is "load", "execute", "execute_batch", "select" or "close"; answers through `reply`.
// A select hands large results to `row_pieces`, when given, ahead of it.
void call_sql(SqlFacility& sql, const std::string& command, Json args, Responder reply,
              RowTablePieceSink row_pieces = {});

}  // namespace quarrow
