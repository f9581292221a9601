// Commands of this module, registered with the dispatcher.
#include <string>

#include "shell/command_table.h"
#include "web/fetch.h"
#include "web/pdf_text.h"

namespace quarrow {
namespace {

constexpr const char* k_extract = "extract_pdf_bytes";
constexpr const char* k_fetch = "fetch_page";

// {"bytes": [...]} read element by element into bytes, so that the document is
// never copied as a JSON array; a raw body is used as it stands.
CommandReply extract_from_json(web::WebState& state, const CommandBody& body) {
  Args args(body, k_extract);
  const Json& object = body.json();
  auto member = object.is_object() ? object.find("bytes") : object.end();
  if (!object.is_object() || member == object.end() || !member->is_array())
    return reply_from(args.required<Bytes>("bytes"));  // the protocol's argument error
  if (member->size() > web::k_max_source_bytes) return CommandReply::failure(std::string(web::k_too_large_text));
  std::string pdf;
  pdf.reserve(member->size());
  for (const Json& value : *member) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255)
      return CommandReply::failure(args.invalid("bytes", "invalid value: " + value.dump() + ", expected u8"));
    pdf += static_cast<char>(value.get<std::uint64_t>());
  }
  return reply_from(web::extract_pdf_bytes(state, pdf));
}

CommandReply fetch_page_reply(web::WebState& state, const std::string& url) {
  try {
    auto page = web::fetch_page(state, url);
    if (!page) return CommandReply::failure(std::move(page.error()));
    return CommandReply::of(web::fetched_page_json(std::move(*page)));
  } catch (const std::exception& e) {
    return CommandReply::failure(std::string(k_fetch) + ": " + e.what());
  }
}

// The host's turn and the transfers can take many seconds, so a fetch runs on
// a thread of its own and holds no worker of the pool meanwhile.
void fetch_page_command(AppContext& context, const CommandBody& body, Responder reply) {
  auto url = Args(body, k_fetch).required<std::string>("url");
  if (!url) return reply(CommandReply::failure(url.error()));
  context.web.start_fetch([&state = context.web, url = std::move(*url), reply = std::move(reply)] {
    reply(fetch_page_reply(state, url));
  });
}

}  // namespace

void register_web_commands(CommandTable& table) {
  table.add_deferred(k_fetch, fetch_page_command);
  table.add(k_extract, CommandKind::AsyncOutside, [](AppContext& context, const CommandBody& body) -> std::optional<CommandReply> {
    if (!body.is_bytes()) return extract_from_json(context.web, body);
    const Bytes& bytes = body.bytes();
    std::string_view pdf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return reply_from(web::extract_pdf_bytes(context.web, pdf));
  });
}

}  // namespace quarrow
