#include "shell/headless_host.h"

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
#include "platform/thread_pool.h"
#include "shell/dispatcher.h"
#include "shell/exit_sequence.h"
#include "shell/opened_files.h"
#include "shell/startup.h"

namespace quarrow {
namespace {

// Standard output carries protocol lines only; every line is written whole.
class LineWriter {
 public:
  void write(const Json& message) { write_line(dump(message)); }
  void write_raw(const std::string& line) { write_line(line); }
  // A reply with "id" first, as the protocol shows it.
  void reply(const Json& id, const char* key, const Json& value) { reply_text(id, key, dump(value)); }
  void reply_text(const Json& id, const char* key, const std::string& value_json) {
    write_line("{\"id\":" + dump(id) + ",\"" + key + "\":" + value_json + "}");
  }

 private:
  static std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
  void write_line(const std::string& line) {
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

  void set_exit_sequence(std::function<void()> exit_sequence) { exit_sequence_ = std::move(exit_sequence); }

  void emit(const std::string& event, const Json& payload) override {
    out_.write_raw("{\"event\":" + Json(event).dump() + ",\"payload\":" + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "}");
  }
  void run_on_main(std::function<void()> task) override { loop_.post(std::move(task)); }

  // Answers with the queued answer as the learner's choice in the dialog.
  void dialog(const std::string&, const DialogRequest& request, Responder reply) override {
    std::unique_lock lock(mutex_);
    if (dialog_answers_.empty()) {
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
    if (exit_sequence_) exit_sequence_();
    out_.write(Json{{"event", "restart"}});
    std::exit(0);
  }

 private:
  LineWriter& out_;
  TaskQueue& loop_;
  std::function<void()> exit_sequence_;
  std::mutex mutex_;
  std::deque<Json> dialog_answers_;
};

// Decodes one request line and hands it to the dispatcher (or to the headless facility).
void handle_line(const std::string& line, Dispatcher& dispatcher, HeadlessHost& host, LineWriter& out) {
  Json request = Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string() ||
      !request.contains("id")) {
    out.reply(nullptr, "err", "not a request: expected {\"id\", \"cmd\", \"args\" or \"bytes\"}");
    return;
  }
  Json id = request["id"];
  std::string cmd = request["cmd"].get<std::string>();
  Responder reply = [&out, id](CommandReply r) {
    switch (r.kind) {
      case CommandReply::Kind::Value: out.reply_text(id, "ok", r.value_json()); break;
      case CommandReply::Kind::Raw: out.reply(id, "bytes", base64_encode(r.raw)); break;
      case CommandReply::Kind::Error: out.reply(id, "err", r.error); break;
    }
  };
  CommandBody body;
  if (request.contains("bytes")) {
    auto bytes = request["bytes"].is_string() ? base64_decode(request["bytes"].get<std::string>())
                                              : Result<Bytes>(fail("bytes must be a base64 text"));
    if (!bytes) return reply(CommandReply::failure("invalid bytes body: " + bytes.error()));
    body.value = std::move(*bytes);
  } else {
    body.value = request.contains("args") ? request["args"] : Json::object();
  }
  if (cmd == "headless|dialog") {
    host.queue_dialog_answer(body.is_bytes() ? Json() : body.json().value("answer", Json()));
    return reply(CommandReply::of(nullptr));
  }
  if (cmd == "headless|second_launch") {
    const Json& args = body.is_bytes() ? Json::object() : body.json();
    std::vector<std::string> launch_args;
    if (args.contains("args") && args["args"].is_array())
      for (const auto& a : args["args"])
        if (a.is_string()) launch_args.push_back(a.get<std::string>());
    std::string cwd = args.value("cwd", std::string());
    on_second_instance(host, launch_args, cwd);
    return reply(CommandReply::of(nullptr));
  }
  dispatcher.handle(cmd, std::move(body), std::move(reply));
}

}  // namespace

int run_headless(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  LineWriter out;
  TaskQueue loop;
  HeadlessHost host(out, loop);
  OpenedFiles opened(collect_opened_files(argc, argv));
  SqlFacility sql;
  AppContext context{host, opened, sql};
  Dispatcher dispatcher(context);
  host.set_exit_sequence([&] { run_exit_sequence(context); });

  setup_app();

  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      loop.post([&, line] {
        try {
          handle_line(line, dispatcher, host, out);
        } catch (const std::exception& e) {
          out.reply(nullptr, "err", std::string("internal error: ") + e.what());
        }
      });
    }
    loop.close();
  });
  loop.run();
  reader.join();
  run_exit_sequence(context);
  return 0;
}

}  // namespace quarrow
