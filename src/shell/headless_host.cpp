/*
 * Runs the program without windows, as a line protocol over standard input and output. A reader
 * thread takes in lines and posts each as a task to a queue that the main thread runs; the task
 * parses the line, routes it to the dispatcher or a headless command, and writes the reply under
 * the request's id. A host object stands in for the desktop: events become output lines, dialogs
 * take answers queued beforehand, and opened links or folders are only logged to standard error.
 * Replies and events share one locked writer. End of input closes the queue, after which the exit
 * sequence runs.
 */
#include "shell/headless_host.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "db/sql_facility.h"
#include "platform/base64.h"
#include "platform/fs.h"
#include "platform/json_parse.h"
#include "platform/memory.h"
#include "platform/thread_pool.h"
#include "shell/args.h"
#include "shell/dispatcher.h"
#include "shell/exit_sequence.h"
#include "shell/opened_files.h"
#include "shell/startup.h"
#include "updater/updater.h"

namespace quarrow {
namespace {

// Standard output carries protocol lines only; every line is written whole.
class LineWriter {
 public:
  void write(const Json& message) { write_line(dump(message)); }
  void write_raw(const std::string& line) { write_line(line); }
  // A reply with "id" first, as the protocol shows it.
  void reply(const Json& id, const char* key, const Json& value) { reply_text(id, key, dump(value)); }
  // `value_json` goes in as it is, so it must already be valid JSON on one line, and `key` is not
  // escaped. Id 7, key ok and value null give {"id":7,"ok":null}.
  void reply_text(const Json& id, const char* key, const std::string& value_json) {
    write_line("{\"id\":" + dump(id) + ",\"" + key + "\":" + value_json + "}");
  }

 private:
  // Without indentation the dump stays on one line, since line breaks inside strings are escaped.
  // Invalid UTF-8 is replaced rather than thrown on, so a bad byte in a text cannot cost the
  // caller its reply.
  static std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
  void write_line(const std::string& line) {
    // The lock covers text, line end and flush together, so lines from different threads cannot
    // mix. Without the flush a reply could sit in the buffer of a piped stdout while the other
    // side waits for it.
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  std::mutex mutex_;
};

class HeadlessHost final : public Host {
 public:
  HeadlessHost(LineWriter& out, TaskQueue& loop) : out_(out), loop_(loop) {}

  // Set after construction because the sequence needs the AppContext, which is itself built from
  // this host. Until then it is empty, which `restart` checks.
  void set_exit_sequence(std::function<void()> exit_sequence) { exit_sequence_ = std::move(exit_sequence); }

  void emit(const std::string& event, const Json& payload) override {
    out_.write_raw("{\"event\":" + Json(event).dump() + ",\"payload\":" + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "}");
  }
  void run_on_main(std::function<void()> task) override { loop_.post(std::move(task)); }

  // Answers with the queued answer as the learner's choice in the dialog.
  void dialog(const std::string&, const DialogRequest& request, Responder reply) override {
    std::unique_lock lock(mutex_);
    if (dialog_answers_.empty()) {
      // The lock is let go before replying, here and below: the responder is outside code, and if
      // it came back to this host for another dialog, the non-recursive mutex would block it.
      lock.unlock();
      reply(CommandReply::failure("no dialog answer queued"));
      return;
    }
    Json answer = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    lock.unlock();
    reply(CommandReply::of(completed_dialog_answer(request, std::move(answer))));
  }
  void queue_dialog_answer(Json answer) {
    std::lock_guard lock(mutex_);
    dialog_answers_.push_back(std::move(answer));
  }

  Result<void> open_url(const std::string& url) override {
    std::cerr << "open url: " << url << "\n";
    return ok();
  }
  Result<void> reveal_item_in_dir(const std::string& path) override {
    std::cerr << "reveal: " << path << "\n";
    return ok();
  }
  // There are no windows here: a call whose arguments pass the checks succeeds.
  void window_command(const WindowRequest&, Responder reply) override { reply(CommandReply::of(nullptr)); }
  void focus_main_window() override {}

  Result<void> restart() override {
    // std::exit does not unwind the locals of `run_headless` or reach its closing steps, so the
    // exit sequence has to run here first.
    if (exit_sequence_) exit_sequence_();
    out_.write(Json{{"event", "restart"}});
    leave_if_work_left(0);
    std::exit(0);
  }

 private:
  LineWriter& out_;
  TaskQueue& loop_;
  std::function<void()> exit_sequence_;
  std::mutex mutex_;
  std::deque<Json> dialog_answers_;
};

// A request line taken apart; `error` is set when it is not a request.
struct Request {
  Json id;
  std::string cmd;
  CommandBody body;
  std::string error;
};

// The line's id is kept for the error reply whenever the line has one, even
// when the rest of it is not a request or not JSON at all.
Request parse_request(const std::string& line) {
  constexpr const char* k_not_a_request = "not a request: expected {\"id\", \"cmd\", \"args\" or \"bytes\"}";
  Request request;
  auto parsed = parse_json(line);
  if (!parsed) {
    // There is no parsed object to take the id from, so it is searched for in the raw text; if
    // none is found, the error reply carries a null id.
    request.id = top_level_scalar(line, "id").value_or(Json());
    request.error = "not a request: " + parsed.error();
    return request;
  }
  Json& object = *parsed;
  if (!object.is_object()) {
    request.error = k_not_a_request;
    return request;
  }
  auto id = object.find("id");
  auto cmd = object.find("cmd");
  // Taken before the checks below, so {"id":4} without a cmd is still refused under id 4.
  if (id != object.end()) request.id = std::move(*id);
  if (id == object.end() || cmd == object.end() || !cmd->is_string()) {
    request.error = k_not_a_request;
    return request;
  }
  request.cmd = cmd->get<std::string>();
  auto bytes = object.find("bytes");
  // When a request has both, "bytes" wins and "args" is not looked at.
  if (bytes != object.end()) {
    auto decoded = bytes->is_string() ? base64_decode(bytes->get_ref<const std::string&>())
                                      : Result<Bytes>(fail("bytes must be a base64 text"));
    if (!decoded) request.error = "invalid bytes body: " + decoded.error();
    else request.body.value = std::move(*decoded);
    return request;
  }
  auto args = object.find("args");
  request.body.value = args != object.end() ? std::move(*args) : Json::object();
  return request;
}

// One answer for the next dialog: a path, a list of paths or null.
Result<Json> dialog_answer(const CommandBody& body) {
  auto answer = Args(body, "headless|dialog").optional<Json>("answer");
  if (!answer) return fail(answer.error());
  if (!*answer) return Json();
  const Json& value = **answer;
  // An empty list passes too, as all_of holds for no elements; ["a", 1] is refused.
  bool paths = value.is_string() ||
               (value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& p) { return p.is_string(); }));
  if (!paths)
    return fail("invalid args `answer` for command `headless|dialog`: expected a path, a list of paths or null");
  return value;
}

// Both arguments are read before anything happens, so one of the wrong type leaves the running
// instance untouched. Left out, they count as an empty list and an empty folder.
CommandReply second_launch(const CommandBody& body, HeadlessHost& host) {
  Args args(body, "headless|second_launch");
  auto launch_args = args.optional<std::vector<std::string>>("args");
  if (!launch_args) return CommandReply::failure(launch_args.error());
  auto cwd = args.optional<std::string>("cwd");
  if (!cwd) return CommandReply::failure(cwd.error());
  on_second_instance(host, launch_args->value_or(std::vector<std::string>{}), cwd->value_or(std::string()));
  return CommandReply::of(nullptr);
}

// Only the body and the responder are moved on; `handle_line` still needs the request's id if this
// throws.
void route_request(Request& request, Dispatcher& dispatcher, HeadlessHost& host, Responder reply) {
  if (request.cmd == "headless|dialog") {
    auto answer = dialog_answer(request.body);
    if (answer) host.queue_dialog_answer(std::move(*answer));
    return reply(answer ? CommandReply::of(nullptr) : CommandReply::failure(answer.error()));
  }
  if (request.cmd == "headless|second_launch") return reply(second_launch(request.body, host));
  dispatcher.handle(request.cmd, std::move(request.body), std::move(reply));
}

// Decodes one request line and hands it to the dispatcher (or to the headless facility).
void handle_line(const std::string& line, Dispatcher& dispatcher, HeadlessHost& host, LineWriter& out) {
  Request request = parse_request(line);
  if (!request.error.empty()) return out.reply(request.id, "err", request.error);
  // The id is copied because the reply may come after `handle_line` has returned and its request
  // is gone.
  Responder reply = [&out, id = request.id](CommandReply r) {
    switch (r.kind) {
      case CommandReply::Kind::Value: out.reply_text(id, "ok", r.value_json()); break;
      case CommandReply::Kind::Raw: out.reply(id, "bytes", base64_encode(r.raw)); break;
      case CommandReply::Kind::Error: out.reply(id, "err", r.error); break;
    }
  };
  try {
    route_request(request, dispatcher, host, std::move(reply));
  } catch (const std::exception& e) {
    out.reply(request.id, "err", std::string("internal error: ") + e.what());
  }
}

}  // namespace

int run_headless(int argc, char** argv) {
  memory::return_freed_memory_promptly();
  // Writing to a pipe whose reader has gone would otherwise kill the process before its exit
  // sequence; ignored, the signal becomes a failed write.
  std::signal(SIGPIPE, SIG_IGN);
  // Lines are read with the stream's own buffer rather than one C call a
  // character: a request of some MiB is taken in at once.
  std::ios::sync_with_stdio(false);
  LineWriter out;
  TaskQueue loop;
  HeadlessHost host(out, loop);
  OpenedFiles opened(collect_opened_files(argc, argv, working_folder()));
  SqlFacility sql;
  auto web_state = web::WebState::create();
  if (!web_state) {
    std::cerr << web_state.error() << "\n";
    return 1;
  }
  auto ai_state = ai::AiState::from_environment();
  AppContext context{host, opened, sql, *ai_state, **web_state};
  Updater updater(environment_updater_settings());
  context.updater = &updater;
  Dispatcher dispatcher(context);
  host.set_exit_sequence([&] { run_exit_sequence(context); });

  context.startup_notice = setup_app().notice;

  // This thread only reads and posts, so slow commands do not hold up input. A dialog answer must
  // be sent ahead of the command that opens the dialog.
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      // The line is moved into the task, which outlives this pass of the loop; getline then
      // refills the emptied string.
      loop.post([&, line = std::move(line)] { handle_line(line, dispatcher, host, out); });
    }
    loop.close();
  });
  loop.run();
  // The reader uses locals of this function by reference, and destroying a thread that is still
  // joinable would terminate the program.
  reader.join();
  run_exit_sequence(context);
  leave_if_work_left(0);
  return 0;
}

}  // namespace quarrow
