/*
 * Turns an SQL command name and its JSON arguments into an SqlCall, hands that to the facility and
 * converts the answer into a reply. Control enters at call_sql, where decode_call picks the
 * decoder by name. A decoding error is answered at once and never reaches the facility. Otherwise
 * the responder moves into the facility's callback, which sends the answer through reply_of.
 */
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
  // Two layers: the outer result fails on a bad argument, while the inner optional is empty when
  // no values came, which gives the statement an empty list.
  if (!values) return fail(values.error());
  SqlCall call{kind, std::move(*db), std::move(*query), Json(values->value_or(std::vector<Json>{})), {}, {}};
  // Copied, since the body is const here and call_sql passes a temporary that ends with the
  // decoding. An execute leaves the sink empty even when the caller gave one.
  if (kind == SqlCall::Kind::Select) call.row_pieces = body.row_pieces;
  return call;
}

// One statement of a batch: {query, values?}.
Result<BatchStatement> batch_statement(const Args& args, std::size_t index, const Json& item) {
  // Counts from 0, so a bad second item is reported as "statement 1 of the batch".
  auto at = "statement " + std::to_string(index) + " of the batch";
  if (!item.is_object()) return fail(args.invalid("statements", at + " is not an object {query, values}"));
  auto query = item.find("query");
  if (query == item.end() || !query->is_string())
    return fail(args.invalid("statements", at + " has no query text"));
  auto values = item.find("values");
  if (values != item.end() && !values->is_null() && !values->is_array())
    return fail(args.invalid("statements", at + ": values must be a list"));
  // A missing list and an explicit null are treated alike: both become an empty array.
  bool has_values = values != item.end() && !values->is_null();
  return BatchStatement{query->get<std::string>(), has_values ? *values : Json::array()};
}

// {db, statements: [{query, values}]}; a malformed reference is refused here,
// before anything runs.
Result<SqlCall> batch_call(const CommandBody& body, const std::string& command) {
  Args args(body, command);
  auto db = args.required<std::string>("db");
  if (!db) return fail(db.error());
  auto items = args.required<std::vector<Json>>("statements");
  if (!items) return fail(items.error());
  SqlCall call{SqlCall::Kind::ExecuteBatch, std::move(*db), {}, Json::array(), {}, {}};
  call.batch.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto statement = batch_statement(args, i, (*items)[i]);
    if (!statement) return fail(statement.error());
    call.batch.push_back(std::move(*statement));
  }
  // Runs once every item has passed its own shape check; a text returned here refuses the whole
  // batch, under the same argument name as the item errors.
  if (auto refused = batch_value_error(call.batch)) return fail(args.invalid("statements", *refused));
  return call;
}

// Decodes the arguments on the caller's thread; the work itself runs on the facility's.
Result<SqlCall> decode_call(const std::string& command, const CommandBody& body) {
  if (command == "load") {
    auto db = Args(body, command).required<std::string>("db");
    if (!db) return fail(db.error());
    return SqlCall{SqlCall::Kind::Load, std::move(*db), {}, Json::array(), {}, {}};
  }
  if (command == "execute") return statement_call(SqlCall::Kind::Execute, body, command);
  if (command == "execute_batch") return batch_call(body, command);
  if (command == "select") return statement_call(SqlCall::Kind::Select, body, command);
  if (command == "close") {
    // Unlike the other commands, close may come without a db; the call then carries none.
    auto db = Args(body, command).optional<std::string>("db");
    if (!db) return fail(db.error());
    return SqlCall{SqlCall::Kind::Close, std::move(*db), {}, Json::array(), {}, {}};
  }
  return fail("Command sql|" + command + " not found");
}

CommandReply reply_of(Result<SqlAnswer> answer) {
  if (!answer) return CommandReply::failure(std::move(answer.error()));
  // Rows win over the plain value, which is used only when the answer holds no rows.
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
