#pragma once
// Drives a real quarrow-headless child over its JSON-lines protocol.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarrow::testing {

class HeadlessClient {
 public:
  // Starts quarrow-headless with `args`, in the current environment (use TempHome first).
  explicit HeadlessClient(std::vector<std::string> args = {});
  ~HeadlessClient();

  // Sends a request and waits for its reply; events that arrive meanwhile are kept.
  nlohmann::json call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  nlohmann::json call_bytes(const std::string& cmd, const std::string& raw);
  // Sends any line as it is and returns the next non-event line.
  nlohmann::json send_raw_line(const std::string& line);
  // Events received so far ({"event":..., "payload":...}).
  std::vector<nlohmann::json> events() const { return events_; }
  pid_t pid() const { return pid_; }
  // Closes standard input and waits; returns the exit status.
  int finish();

 private:
  nlohmann::json read_reply(const nlohmann::json& id);
  nlohmann::json read_line();
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  long next_id_ = 1;
  std::string buffer_;
  std::vector<nlohmann::json> events_;
  std::map<std::string, nlohmann::json> early_replies_;
};

}  // namespace quarrow::testing
