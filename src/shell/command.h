#pragma once
// The command protocol: a call has a name and a body (a JSON object or raw
// bytes) and is answered exactly once with a JSON value, raw bytes or an error text.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/bytes.h"
#include "platform/json.h"
#include "platform/result.h"

namespace quarrow {

// Takes a finished piece of a select's rows, as its own row table, while the
// rest is still being read (shell/row_table.h).
using RowTablePieceSink = std::function<void(std::string table)>;

struct CommandBody {
  std::variant<Json, Bytes> value = Json::object();
  // Set by a transport that can hand a large select's rows to the page in
  // pieces ahead of the reply; the reply then counts the pieces sent.
  RowTablePieceSink row_pieces;

  bool is_bytes() const { return std::holds_alternative<Bytes>(value); }
  const Json& json() const { return std::get<Json>(value); }
  const Bytes& bytes() const { return std::get<Bytes>(value); }
};

// Defined in shell/row_table.cpp.
std::string row_table_to_objects_json(std::string_view table_text);

struct CommandReply {
  enum class Kind { Value, Raw, Error };
  Kind kind = Kind::Value;
  Json value;          // Kind::Value
  std::string value_text;  // Kind::Value, already serialised where key order matters
  std::string table_text;  // Kind::Value, rows of a select as a row table (shell/row_table.h)
  std::size_t table_pieces_sent = 0;  // pieces of the rows sent ahead through CommandBody::row_pieces
  Bytes raw;           // Kind::Raw
  std::string error;   // Kind::Error

  static CommandReply of(Json v) { return {Kind::Value, std::move(v), {}, {}, 0, {}, {}}; }
  // A JSON value given as its text, sent as it stands (keeps the key order).
  static CommandReply of_json_text(std::string text) { return {Kind::Value, {}, std::move(text), {}, 0, {}, {}}; }
  // Rows as a row table; the window's page expands it, value_json() gives the rows.
  static CommandReply of_row_table(std::string table, std::size_t pieces_sent = 0) {
    return {Kind::Value, {}, {}, std::move(table), pieces_sent, {}, {}};
  }
  static CommandReply of_bytes(Bytes b) { return {Kind::Raw, {}, {}, {}, 0, std::move(b), {}}; }
  static CommandReply failure(std::string e) { return {Kind::Error, {}, {}, {}, 0, {}, std::move(e)}; }
  bool is_error() const { return kind == Kind::Error; }
  // The value as JSON text; invalid UTF-8 in texts is replaced.
  std::string value_json() const {
    if (!table_text.empty()) return row_table_to_objects_json(table_text);
    return value_text.empty() ? value.dump(-1, ' ', false, Json::error_handler_t::replace) : value_text;
  }
};

template <class T>
CommandReply reply_from(Result<T> result) {
  if (!result) return CommandReply::failure(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return CommandReply::of(nullptr);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return CommandReply::of_bytes(std::move(*result));
  } else {
    return CommandReply::of(Json(std::move(*result)));
  }
}

// Answers one call; called exactly once, from any thread.
using Responder = std::function<void(CommandReply)>;

// What a command's `work` answers, or, when it throws (a library's exception
// on input it did not expect, an allocation that fails), the error
// "{name}: {what}": nothing a command's work throws leaves its thread.
template <class Work>
auto reply_guarded(std::string_view name, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& e) {
    return CommandReply::failure(std::string(name) + ": " + e.what());
  } catch (...) {
    return CommandReply::failure(std::string(name) + ": unknown exception");
  }
}

}  // namespace quarrow
