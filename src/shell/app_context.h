#pragma once
// Shared states that command handlers reach through the application handle.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai/gemini_client.h"
#include "shell/host.h"
#include "web/web_state.h"

namespace quarrow {

class SqlFacility;
class Updater;

// Set-file paths named on this launch's command line, taken once by the page.
class OpenedFiles {
 public:
  explicit OpenedFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(paths_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

struct AppContext {
  Host& host;
  OpenedFiles& opened;
  SqlFacility& sql;
  ai::AiState& ai;
  web::WebState& web;
  // The self-updater; without one the updater calls are not found.
  Updater* updater = nullptr;
  // The start-up routine's message for the learner, set before the first request.
  std::optional<std::string> startup_notice = std::nullopt;
};

}  // namespace quarrow
