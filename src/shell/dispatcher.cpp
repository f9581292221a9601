/*
 * Carries one call, by name, to the code that answers it, and passes the responder along with it.
 * handle checks the window's grant where one is needed, then splits on the name: one with a bar
 * goes to handle_facility, any other is looked up in the table that the constructor fills. A
 * command found there runs on the calling thread, runs on the pool, or takes the responder away to
 * answer later. Pool tasks keep `this` and a pointer into the table, so the dispatcher must
 * outlive them and its entries must stay as registered.
 */
#include "shell/dispatcher.h"

#include <memory>
#include <mutex>

#include "shell/sql_calls.h"
#include "platform/thread_pool.h"
#include "shell/opener.h"
#include "shell/path_calls.h"
#include "shell/window_requests.h"

namespace quarrow {

void CommandTable::add(std::string name, CommandKind kind, CommandFn run) {
  // The key is a separate copy because the right side of the assignment is evaluated first and
  // moves `name` away. A second registration under the same name replaces the first.
  std::string key = name;
  commands_[key] = CommandSpec{std::move(name), kind, std::move(run), {}};
}

void CommandTable::add_deferred(std::string name, DeferredCommandFn run) {
  std::string key = name;
  // The kind is only a filler here: dispatch_command tests `deferred` before it looks at the kind.
  commands_[key] = CommandSpec{std::move(name), CommandKind::Async, {}, std::move(run)};
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

Dispatcher::Dispatcher(AppContext& context) : context_(context) {
  register_shell_commands(table_);
  register_db_commands(table_);
  register_sets_commands(table_);
  register_media_commands(table_);
  register_ai_commands(table_);
  register_web_commands(table_);
  register_backup_commands(table_);
}

void Dispatcher::handle(const std::string& name, CommandBody body, Responder reply, const std::string& window) {
  bool facility = name.find('|') != std::string::npos;
  // A plain name from "main" skips the grant, while another window needs it for every name:
  // "startup_notice" sent by "print" is refused here.
  if (facility || window != "main") {
    if (!is_granted(window, name)) {
      reply(CommandReply::failure("Command " + name + " not allowed by ACL"));
      return;
    }
  }
  if (facility) {
    handle_facility(name, std::move(body), std::move(reply), window);
    return;
  }
  // The reply is shared so that a command that is not found can still be answered here.
  auto shared = std::make_shared<Responder>(std::move(reply));
  if (!dispatch_command(name, std::move(body), [shared](CommandReply r) { (*shared)(std::move(r)); })) {
    (*shared)(CommandReply::failure("Command " + name + " not found"));
  }
}

namespace {

// A command body that throws still answers its call, with the exception's text.
std::optional<CommandReply> run_guarded(const CommandSpec& spec, AppContext& context, const CommandBody& body) {
  return reply_guarded(spec.name, [&] { return spec.run(context, body); });
}

}  // namespace

bool Dispatcher::dispatch_command(const std::string& name, CommandBody body, Responder reply) {
  const CommandSpec* spec = table_.find(name);
  if (!spec) return false;
  if (spec->deferred) {
    // Answered at most once, also when the body throws after handing the responder on.
    auto once = std::make_shared<std::pair<std::once_flag, Responder>>();
    // A once_flag can be neither copied nor moved, so the pair is built in place and every copy of
    // `answer` shares it.
    once->second = std::move(reply);
    Responder answer = [once](CommandReply r) { std::call_once(once->first, once->second, std::move(r)); };
    auto handed_on = reply_guarded(spec->name, [&]() -> std::optional<CommandReply> {
      spec->deferred(context_, body, answer);
      return std::nullopt;
    });
    // The lambda returns nothing when the body ends normally, so a value here is the failure made
    // from an exception.
    if (handed_on) answer(std::move(*handed_on));
    return true;
  }
  if (spec->kind == CommandKind::Sync) {
    if (auto answer = run_guarded(*spec, context_, body)) reply(std::move(*answer));
    return true;
  }
  const ExitWait exit_wait = spec->kind == CommandKind::AsyncOutside ? ExitWait::Bounded : ExitWait::Finish;
  // The task takes over body and responder, because this call returns before it runs.
  runtime_pool().post(
      [this, spec, body = std::move(body), reply = std::move(reply)]() mutable {
        if (auto answer = run_guarded(*spec, context_, body)) reply(std::move(*answer));
      },
      exit_wait);
  return true;
}

void Dispatcher::handle_facility(const std::string& name, CommandBody body, Responder reply, const std::string& window) {
  auto bar = name.find('|');
  std::string facility = name.substr(0, bar);
  std::string command = name.substr(bar + 1);
  static const Json k_no_args = Json::object();
  // The sql branch moves the Json out of the body, so `args` is read only in other branches.
  const Json& args = body.is_bytes() ? k_no_args : body.json();
  if (facility == "sql") {
    // The statement's arguments go to the SQL calls as they are, not as a copy.
    Json taken = body.is_bytes() ? Json::object() : std::move(std::get<Json>(body.value));
    call_sql(context_.sql, command, std::move(taken), std::move(reply), std::move(body.row_pieces));
  } else if (facility == "dialog" && (command == "open" || command == "save")) {
    auto request = decode_dialog_request(command, body);
    if (!request) return reply(CommandReply::failure(request.error()));
    context_.host.dialog(window, *request, std::move(reply));
  } else if (facility == "opener" && command == "open_url") {
    reply(reply_from(open_url_checked(context_.host, args)));
  } else if (facility == "opener" && command == "reveal_item_in_dir") {
    reply(reply_from(reveal_checked(context_.host, args)));
  } else if (facility == "path" && command == "resolve_directory") {
    reply(reply_from(resolve_directory(args)));
  } else if (facility == "window" || facility == "webview") {
    auto request = decode_window_request(name, body, window);
    if (!request) return reply(CommandReply::failure(request.error()));
    context_.host.window_command(*request, std::move(reply));
  } else if ((facility == "updater" || facility == "resources") && context_.updater) {
    call_updater(*context_.updater, context_.host, facility, command, body, std::move(reply));
  } else if (facility == "process" && command == "restart") {
    auto restarted = context_.host.restart();
    // Only a failed restart is answered.
    if (!restarted) reply(CommandReply::failure(restarted.error()));
  } else {
    // Granted names without a branch above, such as "menu|new", end here too.
    reply(CommandReply::failure("Command " + name + " not found"));
  }
}

}  // namespace quarrow
