#pragma once
// The updater|check, updater|download, updater|install and resources|close
// calls: arguments decoded, the slow ones run off the main thread, download
// events sent to the page as "updater-download" before the reply.
#include <string>

#include "shell/command.h"
#include "shell/host.h"
#include "shell/updater.h"

namespace quarrow {

// `facility` is "updater" or "resources"; answers through `reply`.
void call_updater(Updater& updater, Host& host, const std::string& facility, const std::string& command,
                  const CommandBody& body, Responder reply);

}  // namespace quarrow
