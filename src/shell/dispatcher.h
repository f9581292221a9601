#pragma once
// The one entry for every call from the page: shell-facility commands
// ("facility|command") are checked against the window's grant and routed to
// their facility; every other name goes to the program's command table.
#include <string>

#include "shell/app_context.h"
#include "shell/command_table.h"

namespace quarrow {

class Dispatcher {
 public:
  explicit Dispatcher(AppContext& context);

  // Answers the call exactly once, possibly later and from another thread.
  // `window` is the label of the calling window ("main" or "print").
  void handle(const std::string& name, CommandBody body, Responder reply, const std::string& window = "main");

  // The program's own commands; false when `name` is none of them.
  bool dispatch_command(const std::string& name, CommandBody body, Responder reply);

 private:
  void handle_facility(const std::string& name, CommandBody body, Responder reply, const std::string& window);
  AppContext& context_;
  CommandTable table_;
};

// True when the window's grant lists the shell-facility command.
bool is_granted(const std::string& window, const std::string& name);

}  // namespace quarrow
