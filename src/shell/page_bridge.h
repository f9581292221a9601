#pragma once
// The window's side of the page bridge, without the window: decoding a call
// that arrives through the script message handler or as a POST to
// app://localhost/__invoke/<cmd>, encoding its reply, and the script that
// delivers an event. The GTK code only moves these texts and bytes around.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command.h"

namespace quarrow {

struct PageCall {
  std::string cmd;
  CommandBody body;
  // The page's number for a select whose rows it takes in pieces ahead of the reply.
  std::optional<std::uint64_t> rows_call;
};

// A script message: {"cmd": "...", "args": {...}, "rows"?: call number};
// absent or null args mean {}.
Result<PageCall> decode_script_message(std::string_view json_text);
// The script message's reply: {"ok": value} or {"err": text}; raw bytes become
// an array of byte values, and a select's rows stay a row table,
// {"table": ..., "pieces": count of pieces sent ahead}.
std::string encode_script_reply(const CommandReply& reply);

// The command named by an app-scheme path "/__invoke/<percent-encoded name>", or nullopt.
std::optional<std::string> invoke_path_command(std::string_view path);
// The body of an __invoke POST: raw bytes for application/octet-stream, a JSON
// value for application/json.
Result<CommandBody> decode_invoke_body(std::string_view content_type, Bytes body);

struct SchemeReply {
  std::string kind;          // the x-quarrow-reply header: "json", "bytes" or "error"
  std::string content_type;
  std::string body;
};
SchemeReply encode_scheme_reply(const CommandReply& reply);

// The script that hands a piece of a select's rows to the page, ahead of the reply.
std::string row_piece_script(std::uint64_t call, std::string_view table);

// The script that hands an event to the page's listeners.
std::string event_script(std::string_view event, const Json& payload);

// True for an address on the page's own origin, app://localhost/.
bool is_app_url(std::string_view url);
// A path on the app origin ("/print.html", "print.html?x=1") or a full app URL
// as the absolute app URL; anything on another origin is refused.
Result<std::string> app_url_for(std::string_view path_or_url);
// True for the schemes a link may hand to the system's default handler.
bool is_external_link_url(std::string_view url);

}  // namespace quarrow
