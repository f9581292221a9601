/*
 * Translates between the page's texts and the command types, in both directions. A call comes in
 * either as a script message or as a path with a body, and each route has its own decoder and its
 * own reply encoder. Events and row pieces go out as script text. No state is kept between calls.
 * The URL helpers tell the app's own pages from links meant for the system.
 */
#include "shell/page_bridge.h"

#include <algorithm>
#include <cctype>

#include "platform/json_parse.h"
#include "shell/page_files.h"

namespace quarrow {
namespace {

constexpr std::string_view k_invoke_prefix = "/__invoke/";
constexpr std::string_view k_app_prefix = "app://localhost/";

// By default dump throws on invalid UTF-8; replacing the bad bytes lets the rest of a reply
// through.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "application/json; charset=utf-8" → "application/json"
std::string media_type(std::string_view content_type) {
  // Without a semicolon the position is npos, and substr then keeps the whole text.
  auto semi = content_type.find(';');
  std::string_view type = content_type.substr(0, semi);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  return lower_ascii(type);
}

}  // namespace

Result<PageCall> decode_script_message(std::string_view json_text) {
  auto parsed = parse_json(json_text);
  if (!parsed) return fail("invalid message: " + parsed.error());
  Json& message = *parsed;
  if (!message.is_object()) return fail("invalid message: expected {cmd, args}");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("invalid message: cmd must be a text");
  PageCall call;
  call.cmd = cmd->get<std::string>();
  auto args = message.find("args");
  if (args == message.end() || args->is_null()) call.body.value = Json::object();
  else call.body.value = std::move(*args);
  auto rows = message.find("rows");
  // A "rows" that is negative, fractional or a text is ignored, not refused: the call is decoded
  // without a number.
  if (rows != message.end() && rows->is_number_unsigned()) call.rows_call = rows->get<std::uint64_t>();
  return call;
}

std::string encode_script_reply(const CommandReply& reply) {
  switch (reply.kind) {
    case CommandReply::Kind::Value:
      // table_text is JSON already, so it is spliced in as it stands; when it is empty the reply
      // is an ordinary value.
      if (!reply.table_text.empty())
        return "{\"table\":" + reply.table_text + ",\"pieces\":" + std::to_string(reply.table_pieces_sent) + "}";
      return "{\"ok\":" + reply.value_json() + "}";
    // The bytes 1 and 255 go out as {"ok":[1,255]}.
    case CommandReply::Kind::Raw: return "{\"ok\":" + dump(Json(reply.raw)) + "}";
    case CommandReply::Kind::Error: return "{\"err\":" + dump(Json(reply.error)) + "}";
  }
  return "{\"err\":\"unknown reply\"}";
}

std::optional<std::string> invoke_path_command(std::string_view path) {
  if (!path.starts_with(k_invoke_prefix)) return std::nullopt;
  std::string_view encoded = path.substr(k_invoke_prefix.size());
  // The query is cut before decoding, so an escaped question mark stays in the name: "a%3Fb?x"
  // gives "a?b".
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string name;
  if (encoded.empty() || !percent_decode(encoded, name)) return std::nullopt;
  return name;
}

Result<CommandBody> decode_invoke_body(std::string_view content_type, Bytes body) {
  const std::string type = media_type(content_type);
  CommandBody decoded;
  if (type == "application/octet-stream") {
    decoded.value = std::move(body);
    return decoded;
  }
  if (type == "application/json") {
    // Empty text is not valid JSON, so it is taken as a call without arguments, just as a script
    // message without args is.
    if (body.empty()) {
      decoded.value = Json::object();
      return decoded;
    }
    auto value = parse_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!value) return fail("invalid message: the body is not JSON: " + value.error());
    decoded.value = std::move(*value);
    return decoded;
  }
  return fail("invalid message: unsupported content type " + std::string(content_type));
}

// Raw bytes travel here as they are, not as an array of numbers. The kind goes beside the body
// because the body has no "ok" or "err" wrapper to tell the cases apart.
SchemeReply encode_scheme_reply(const CommandReply& reply) {
  switch (reply.kind) {
    case CommandReply::Kind::Value: return {"json", "application/json", reply.value_json()};
    case CommandReply::Kind::Raw:
      return {"bytes", "application/octet-stream", std::string(reply.raw.begin(), reply.raw.end())};
    case CommandReply::Kind::Error: return {"error", "text/plain; charset=utf-8", reply.error};
  }
  return {"error", "text/plain; charset=utf-8", "unknown reply"};
}

std::string row_piece_script(std::uint64_t call, std::string_view table) {
  // One call with one JSON argument: the script engine reads it as JSON.
  std::string script = "window.__quarrowRows({\"call\":" + std::to_string(call) + ",\"table\":";
  // The 3 extra bytes are for the closing "});", so neither append below has to reallocate,
  // however large the table.
  script.reserve(script.size() + table.size() + 3);
  script += table;
  script += "});";
  return script;
}

std::string event_script(std::string_view event, const Json& payload) {
  // The optional call drops the event quietly while the page has no handler defined. Dumping the
  // name quotes and escapes it for the script.
  return "window.__quarrowEvent?.(" + dump(Json(std::string(event))) + "," + dump(payload) + ");";
}

bool is_app_url(std::string_view url) { return url.starts_with(k_app_prefix); }

Result<std::string> app_url_for(std::string_view path_or_url) {
  if (is_app_url(path_or_url)) return std::string(path_or_url);
  // A colon marks a scheme only when it comes before any slash, question mark or hash: "mailto:a"
  // is refused, while "print.html?t=1:2" is a path. A leading "//" would name another host, so it
  // must be refused before the slashes are stripped below.
  auto end_of_scheme = path_or_url.find_first_of(":/?#");
  if (path_or_url.starts_with("//") || (end_of_scheme != std::string_view::npos && path_or_url[end_of_scheme] == ':')) {
    return fail("not a page of the app: " + std::string(path_or_url));
  }
  while (path_or_url.starts_with('/')) path_or_url.remove_prefix(1);
  return std::string(k_app_prefix) + std::string(path_or_url);
}

bool is_external_link_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  // The scheme is all the text before the first colon, so a leading blank or a path in front of it
  // matches none of the four.
  const std::string scheme = lower_ascii(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace quarrow
