#pragma once
// The program's named commands. Each module registers its commands here with
// a thin adapter that decodes the arguments and calls a plain function.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.h"
#include "shell/args.h"
#include "shell/command.h"

namespace quarrow {

// Sync commands run on the calling thread, the others on the runtime's pool.
// The exit lets Async ones finish (saves, local files); AsyncOutside ones may
// wait on something outside the program (the keyring's unlock prompt, a remote
// server), so the exit gives them only its shared time limit.
enum class CommandKind { Sync, Async, AsyncOutside };

// Returns the reply, or nothing when the call is deliberately never answered
// (a restore that restarts the process).
using CommandFn = std::function<std::optional<CommandReply>(AppContext&, const CommandBody&)>;

// A command that answers later, from a thread of its own: it decodes its
// arguments on the calling thread, hands `Responder` on and returns at once,
// so that waiting for a child process never holds a worker of the pool.
using DeferredCommandFn = std::function<void(AppContext&, const CommandBody&, Responder)>;

struct CommandSpec {
  std::string name;
  CommandKind kind;
  CommandFn run;
  DeferredCommandFn deferred;
};

class CommandTable {
 public:
  void add(std::string name, CommandKind kind, CommandFn run);
  void add_deferred(std::string name, DeferredCommandFn run);
  const CommandSpec* find(std::string_view name) const;

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

// Each module's registration, defined in its own commands.cpp.
void register_shell_commands(CommandTable& table);
void register_db_commands(CommandTable& table);
void register_sets_commands(CommandTable& table);
void register_media_commands(CommandTable& table);
void register_ai_commands(CommandTable& table);
void register_web_commands(CommandTable& table);
void register_backup_commands(CommandTable& table);

// The updater is a facility of the shell rather than a command of the table:
// its calls ("updater|check", "updater|download", "updater|install",
// "resources|close") come here from the dispatcher. `facility` is "updater"
// or "resources"; the call is answered through `reply`. In updater/commands.cpp.
void call_updater(Updater& updater, Host& host, const std::string& facility, const std::string& command,
                  const CommandBody& body, Responder reply);

}  // namespace quarrow
