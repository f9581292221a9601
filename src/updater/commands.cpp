// The updater's calls, routed here by the dispatcher: updater|check,
// updater|download, updater|install and resources|close. Arguments are
// decoded here, the slow calls run off the main thread, and download events
// go to the page as "updater-download" before the reply.
#include "platform/thread_pool.h"
#include "shell/command_table.h"
#include "updater/updater.h"

namespace quarrow {
namespace {

Json offer_json(const std::optional<UpdateOffer>& offer) {
  if (!offer) return nullptr;
  return Json{{"rid", offer->rid}, {"version", offer->version}, {"currentVersion", offer->current_version}};
}

Json event_json(std::int64_t rid, const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      return Json{{"rid", rid},
                  {"event", "Started"},
                  {"contentLength", event.content_length ? Json(*event.content_length) : Json(nullptr)}};
    case DownloadEvent::Kind::Progress:
      return Json{{"rid", rid}, {"event", "Progress"}, {"chunkLength", event.chunk_length}};
    case DownloadEvent::Kind::Finished:
      break;
  }
  return Json{{"rid", rid}, {"event", "Finished"}};
}

}  // namespace

void call_updater(Updater& updater, Host& host, const std::string& facility, const std::string& command,
                  const CommandBody& body, Responder reply) {
  const std::string name = facility + "|" + command;
  if (name == "updater|check") {
    runtime_pool().post(
        [&updater, name, reply = std::move(reply)] {
          reply(reply_guarded(name, [&] {
            auto offer = updater.check();
            return offer ? CommandReply::of(offer_json(*offer)) : CommandReply::failure(offer.error());
          }));
        },
        ExitWait::Bounded);
    return;
  }
  bool known = name == "updater|download" || name == "updater|install" || name == "resources|close";
  if (!known) return reply(CommandReply::failure("Command " + name + " not found"));
  auto rid = Args(body, name).required<std::int64_t>("rid");
  if (!rid) return reply(CommandReply::failure(rid.error()));
  if (name == "resources|close") return reply(reply_from(updater.close(*rid)));
  // A download reads from the network, so the exit does not wait for it to the end.
  const ExitWait exit_wait = name == "updater|install" ? ExitWait::Finish : ExitWait::Bounded;
  runtime_pool().post(
      [&updater, &host, name, rid = *rid, reply = std::move(reply)] {
        reply(reply_guarded(name, [&] {
          if (name == "updater|install") return reply_from(updater.install(rid));
          auto emit = [&host, rid](const DownloadEvent& event) { host.emit("updater-download", event_json(rid, event)); };
          return reply_from(updater.download(rid, emit));
        }));
      },
      exit_wait);
}

}  // namespace quarrow
