#include "shell/sql_calls.h"

#include <vector>

#include "shell/args.h"

namespace quarrow {
namespace {

Result<SqlCall> statement_call(SqlCall::Kind kind, const CommandBody& body, const std::string& command) {
  Args args(body, command);
  auto db = args.required<std::string>("db");
  if (!db) return fail(db.error());
  auto query = args.required<std::string>("query");
  if (!query) return fail(query.error());
  auto values = args.optional<std::vector<Json>>("values");
  if (!values) return fail(values.error());
  SqlCall call{kind, std::move(*db), std::move(*query), Json(values->value_or(std::vector<Json>{})), {}};
  if (kind == SqlCall::Kind::Select) call.row_pieces = body.row_pieces;
  return call;
}

// Decodes the arguments on the caller's thread; the work itself runs on the facility's.
Result<SqlCall> decode_call(const std::string& command, const CommandBody& body) {
  if (command == "load") {
    auto db = Args(body, command).required<std::string>("db");
    if (!db) return fail(db.error());
    return SqlCall{SqlCall::Kind::Load, std::move(*db), {}, Json::array(), {}};
  }
  if (command == "execute") return statement_call(SqlCall::Kind::Execute, body, command);
  if (command == "select") return statement_call(SqlCall::Kind::Select, body, command);
  if (command == "close") {
    auto db = Args(body, command).optional<std::string>("db");
    if (!db) return fail(db.error());
    return SqlCall{SqlCall::Kind::Close, std::move(*db), {}, Json::array(), {}};
  }
  return fail("Command sql|" + command + " not found");
}

CommandReply reply_of(Result<SqlAnswer> answer) {
  if (!answer) return CommandReply::failure(std::move(answer.error()));
  if (answer->rows) return CommandReply::of_row_table(std::move(answer->rows->table), answer->rows->pieces_sent);
  return CommandReply::of(std::move(answer->value));
}

}  // namespace

void call_sql(SqlFacility& sql, const std::string& command, Json args, Responder reply,
              RowTablePieceSink row_pieces) {
  auto call = decode_call(command, CommandBody{std::move(args), std::move(row_pieces)});
  if (!call) {
    reply(CommandReply::failure(call.error()));
    return;
  }
  sql.call(std::move(*call), [reply = std::move(reply)](Result<SqlAnswer> answer) { reply(reply_of(std::move(answer))); });
}

}  // namespace quarrow
