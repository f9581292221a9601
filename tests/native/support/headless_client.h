#pragma once
// Drives a real quarrow-headless child over its JSON-lines protocol.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarrow::testing {

class HeadlessClient {
 public:
  // Starts quarrow-headless with `args`, in the current environment (use TempHome first);
  // `launcher` (a program and its arguments) is put in front when given.
  explicit HeadlessClient(std::vector<std::string> args = {}, std::vector<std::string> launcher = {});
  ~HeadlessClient();

  // Every wait for the core (a reply, its end) throws or fails the test after
  // this long instead of hanging (a generous default for the sanitized build).
  void set_wait_limit(std::chrono::milliseconds limit) { wait_limit_ = limit; }

  // Sends a request and waits for its reply; events that arrive meanwhile are kept.
  nlohmann::json call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Sends a request without waiting; wait_reply(id) takes its reply later.
  nlohmann::json send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  nlohmann::json wait_reply(const nlohmann::json& id) { return read_reply(id); }
  nlohmann::json call_bytes(const std::string& cmd, const std::string& raw);
  // Sends any line as it is and returns the next non-event line; throws when
  // no line has come within `timeout_ms` (the wait limit when negative).
  nlohmann::json send_raw_line(const std::string& line, int timeout_ms = -1);
  // Sends any line as it is and returns the reply that carries `id` (replies
  // to other ids are kept); throws when it has not come within `timeout_ms`.
  nlohmann::json send_raw_request(const std::string& line, const nlohmann::json& id, int timeout_ms);
  // Events received so far ({"event":..., "payload":...}).
  std::vector<nlohmann::json> events() const { return events_; }
  pid_t pid() const { return pid_; }
  // Closes standard input and waits; returns the exit status. A core that has
  // not ended within the wait limit is killed, fails the test and gives −1.
  int finish();

 private:
  nlohmann::json read_reply(const nlohmann::json& id, int timeout_ms = -1);
  nlohmann::json read_line(int timeout_ms = -1);
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  long next_id_ = 1;
  std::string buffer_;
  std::vector<nlohmann::json> events_;
  std::map<std::string, nlohmann::json> early_replies_;
  std::chrono::milliseconds wait_limit_{std::chrono::minutes(4)};
};

}  // namespace quarrow::testing
