#pragma once
// What the dispatcher needs from whoever hosts the page: the GTK window or
// the headless host. Both implement this small interface.
#include <functional>
#include <string>

#include "shell/command.h"
#include "shell/window_requests.h"

namespace quarrow {

class Host {
 public:
  virtual ~Host() = default;

  // Sends an event to the page. Callable from any thread.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  // Runs `task` on the main thread.
  virtual void run_on_main(std::function<void()> task) = 0;

  // dialog|open and dialog|save from the window labelled `window`: answer a
  // path, a list of paths or null (completed_dialog_answer).
  virtual void dialog(const std::string& window, const DialogRequest& request, Responder reply) = 0;
  // opener|open_url (already checked against the allowed schemes) and opener|reveal_item_in_dir.
  virtual Result<void> open_url(const std::string& url) = 0;
  virtual Result<void> reveal_item_in_dir(const std::string& path) = 0;
  // window|* and webview|* commands, their arguments already checked.
  virtual void window_command(const WindowRequest& request, Responder reply) = 0;
  // Brings the main window forward (second launch).
  virtual void focus_main_window() = 0;
  // Ends the process through the exit sequence and starts the program again with
  // no arguments. Returns an error when the new process cannot be started.
  virtual Result<void> restart() = 0;
};

}  // namespace quarrow
