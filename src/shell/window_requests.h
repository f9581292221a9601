#pragma once
// The arguments of the dialog, window and webview commands, decoded and checked
// once for both hosts: the GTK window acts on the decoded request and the
// headless host answers it, so both refuse the same calls with the same texts.
#include <optional>
#include <string>
#include <vector>

#include "shell/command.h"

namespace quarrow {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};

enum class DialogKind { Open, Save };

struct DialogRequest {
  DialogKind kind = DialogKind::Open;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool multiple = false;   // open only
  bool directory = false;  // open only
  std::vector<FileFilter> filters;
};

// dialog|open and dialog|save: `command` is "open" or "save".
Result<DialogRequest> decode_dialog_request(const std::string& command, const CommandBody& body);

// A saved file's path with the first extension of the first filter added when
// its name has none: a file chooser keeps a typed name as it is, while the
// page expects the name to come back with the kind of file it asked for.
std::string with_default_extension(const std::string& path, const std::vector<FileFilter>& filters);

// The dialog's answer as the page receives it: a save dialog's path completed
// as above, any other answer unchanged.
Json completed_dialog_answer(const DialogRequest& request, Json answer);

enum class WindowTheme { System, Light, Dark };

struct WebviewWindowSpec {
  std::string label;
  std::string url;  // the page's full app:// address
  std::string title;
  int width = 800;
  int height = 600;
  bool center = false;
  std::optional<std::string> parent;
};

struct WindowRequest {
  enum class Verb { Close, Minimize, ToggleMaximize, StartDragging, Destroy, SetTheme, SetZoom, CreateWebviewWindow, SetPrintTitle };
  Verb verb = Verb::Close;
  // The window acted on: the calling window, or the one destroy names.
  std::string target;
  WindowTheme theme = WindowTheme::System;  // SetTheme
  double zoom = 1;                          // SetZoom
  WebviewWindowSpec webview;                // CreateWebviewWindow
  std::string print_title;                  // SetPrintTitle
};

// A window|* or webview|* command by its full name ("window|close"), called
// from the window labelled `caller`. A name without a body here is refused
// with "Command {name} not found".
Result<WindowRequest> decode_window_request(const std::string& name, const CommandBody& body, const std::string& caller);

// Window labels as the shell accepts them: letters, digits, '-', '/', ':' and '_'.
bool is_valid_window_label(const std::string& label);

}  // namespace quarrow
