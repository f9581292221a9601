/*
 * Decodes the arguments of dialog, window and webview commands into plain request structs, or
 * fails with an error text, without acting on a window itself. The two entries are
 * decode_dialog_request and decode_window_request; the latter looks the full command name up in
 * the verb table, takes the calling window as target and fills just the fields its verb uses. A
 * request is returned only when its decoding met no error. Once a save dialog has been answered,
 * completed_dialog_answer needs that same request again, because its filters supply the missing
 * extension.
 */
#include "shell/window_requests.h"

#include <cctype>
#include <cmath>
#include <map>

#include "shell/args.h"
#include "shell/page_bridge.h"

namespace quarrow {
namespace {

Result<std::vector<FileFilter>> decode_filters(const Json& value, const std::string& command) {
  const std::string prefix = "invalid args `filters` for command `" + command + "`: ";
  std::vector<FileFilter> filters;
  // The caller passes null when the argument is absent, so no filters is a valid, empty result.
  if (value.is_null()) return filters;
  if (!value.is_array()) return fail(prefix + "expected an array of {name, extensions}");
  for (const auto& entry : value) {
    // The contains checks must come before the lookups: operator[] on a const Json object requires
    // the key to exist.
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("extensions") ||
        !entry["extensions"].is_array()) {
      return fail(prefix + "each filter needs a name and a list of extensions");
    }
    FileFilter filter{entry["name"].get<std::string>(), {}};
    for (const auto& extension : entry["extensions"]) {
      if (!extension.is_string()) return fail(prefix + "extensions must be texts");
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// An extension that can be put after a file name as it stands: no pattern, no folder.
bool is_plain_extension(const std::string& extension) {
  // A pattern such as "*" is a valid filter but no usable suffix, so with_default_extension leaves
  // the path alone for it.
  if (extension.empty()) return false;
  for (char c : extension)
    if (c == '/' || c == '\0' || c == '*' || c == '?' || c == '[') return false;
  return true;
}

// ---- window|* and webview|* ----------------------------------------------------

using Verb = WindowRequest::Verb;

// Keyed by the full name, facility included. The map is built on the first call and shared
// afterwards, which lets decode_window_request compare an iterator from one call with end() from
// another.
const std::map<std::string, Verb, std::less<>>& window_verbs() {
  static const std::map<std::string, Verb, std::less<>> verbs = {
      {"window|close", Verb::Close},
      {"window|minimize", Verb::Minimize},
      {"window|toggle_maximize", Verb::ToggleMaximize},
      {"window|start_dragging", Verb::StartDragging},
      {"window|destroy", Verb::Destroy},
      {"window|set_theme", Verb::SetTheme},
      {"webview|set_webview_zoom", Verb::SetZoom},
      {"webview|create_webview_window", Verb::CreateWebviewWindow},
      {"webview|set_print_title", Verb::SetPrintTitle},
  };
  return verbs;
}

Result<WindowTheme> decode_theme(const Args& args) {
  auto theme = args.optional<std::string>("theme");
  if (!theme) return fail(theme.error());
  // Leaving the theme out is the way to ask for the system one; the text "system" is refused like
  // any other unknown variant.
  if (!*theme) return WindowTheme::System;
  if (**theme == "light") return WindowTheme::Light;
  if (**theme == "dark") return WindowTheme::Dark;
  return fail("invalid args `theme` for command `set_theme`: unknown variant `" + **theme + "`, expected `light` or `dark`");
}

Result<double> decode_zoom(const Args& args) {
  auto value = args.required<double>("value");
  if (!value) return fail(value.error());
  // The finite test is needed beside the comparison, because NaN <= 0 is false and would let NaN
  // through.
  if (!std::isfinite(*value) || *value <= 0) {
    return fail("invalid args `value` for command `set_webview_zoom`: the zoom must be above 0");
  }
  return *value;
}

// A size the window can take; anything else leaves the default size.
int window_size(const std::optional<double>& value, int fallback) {
  // The range is tested before the cast, since converting a double that int cannot hold is
  // undefined. Fractions are cut: 800.9 gives 800, while 0.5 and 40000 give the fallback.
  return (value && std::isfinite(*value) && *value >= 1 && *value <= 1 << 15) ? static_cast<int>(*value) : fallback;
}

Result<WebviewWindowSpec> decode_webview_window(const Args& args) {
  auto label = args.required<std::string>("label");
  auto url = args.optional<std::string>("url");
  auto title = args.optional<std::string>("title");
  auto width = args.optional<double>("width");
  auto height = args.optional<double>("height");
  auto center = args.optional<bool>("center");
  auto parent = args.optional<std::string>("parent");
  // All arguments are decoded first, then the first failure in this order is reported. The
  // pointers refer to errors inside the results above, which outlive the loop.
  for (const std::string* error : {label ? nullptr : &label.error(), url ? nullptr : &url.error(), title ? nullptr : &title.error(),
                                   width ? nullptr : &width.error(), height ? nullptr : &height.error(),
                                   center ? nullptr : &center.error(), parent ? nullptr : &parent.error()}) {
    if (error) return fail(*error);
  }
  if (!is_valid_window_label(*label)) return fail("window labels may hold only letters, digits and -/:_ : " + *label);
  // Without a url the window opens index.html; an address app_url_for refuses fails the whole
  // request.
  auto page = app_url_for(url->value_or("index.html"));
  if (!page) return fail(page.error());
  return WebviewWindowSpec{*label,
                           std::move(*page),
                           title->value_or(""),
                           window_size(*width, 800),
                           window_size(*height, 600),
                           center->value_or(false),
                           std::move(*parent)};
}

}  // namespace

Result<DialogRequest> decode_dialog_request(const std::string& command, const CommandBody& body) {
  Args args(body, command);
  auto title = args.optional<std::string>("title");
  if (!title) return fail(title.error());
  auto default_path = args.optional<std::string>("defaultPath");
  if (!default_path) return fail(default_path.error());
  auto multiple = args.optional<bool>("multiple");
  if (!multiple) return fail(multiple.error());
  auto directory = args.optional<bool>("directory");
  if (!directory) return fail(directory.error());
  auto filters_value = args.optional<Json>("filters");
  if (!filters_value) return fail(filters_value.error());
  auto filters = decode_filters(filters_value->value_or(Json()), command);
  if (!filters) return fail(filters.error());
  DialogRequest request;
  // Any command other than "save" is decoded as an open dialog.
  request.kind = command == "save" ? DialogKind::Save : DialogKind::Open;
  request.title = std::move(*title);
  request.default_path = std::move(*default_path);
  request.multiple = multiple->value_or(false);
  request.directory = directory->value_or(false);
  request.filters = std::move(*filters);
  return request;
}

// With "csv" as the first extension, "/a/notes" becomes "/a/notes.csv", "/a/.env" becomes
// "/a/.env.csv" and "/a/notes.txt" stays as it is.
std::string with_default_extension(const std::string& path, const std::vector<FileFilter>& filters) {
  if (filters.empty() || filters.front().extensions.empty()) return path;
  const std::string& extension = filters.front().extensions.front();
  if (!is_plain_extension(extension)) return path;
  // Only the part after the last slash is searched for a dot, so the folder in "/v1.2/report" does
  // not count as an extension.
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (name.empty()) return path;
  const auto dot = name.rfind('.');
  // A leading dot starts a hidden file's name rather than an extension.
  if (dot != std::string_view::npos && dot != 0 && dot + 1 < name.size()) return path;
  // A trailing dot is reused: "notes." gives "notes.csv", not "notes..csv".
  return name.ends_with('.') ? path + extension : path + "." + extension;
}

Json completed_dialog_answer(const DialogRequest& request, Json answer) {
  // A save answer that is not a string holds no path to complete, so it passes through unchanged.
  if (request.kind != DialogKind::Save || !answer.is_string()) return answer;
  return with_default_extension(answer.get<std::string>(), request.filters);
}

Result<WindowRequest> decode_window_request(const std::string& name, const CommandBody& body, const std::string& caller) {
  auto verb = window_verbs().find(name);
  if (verb == window_verbs().end()) return fail("Command " + name + " not found");
  // Argument errors name the command without its facility: "window|destroy" becomes "destroy". The
  // lookup above has succeeded, so the name is known to contain the '|'.
  const std::string command = name.substr(name.find('|') + 1);
  Args args(body, command);
  WindowRequest request;
  request.verb = verb->second;
  // The default for every verb; destroy alone can replace it, with the label it is given.
  request.target = caller;
  switch (request.verb) {
    case Verb::Destroy: {
      auto label = args.optional<std::string>("label");
      if (!label) return fail(label.error());
      if (*label) request.target = **label;
      break;
    }
    case Verb::SetTheme: {
      auto theme = decode_theme(args);
      if (!theme) return fail(theme.error());
      request.theme = *theme;
      break;
    }
    case Verb::SetZoom: {
      auto zoom = decode_zoom(args);
      if (!zoom) return fail(zoom.error());
      request.zoom = *zoom;
      break;
    }
    case Verb::CreateWebviewWindow: {
      auto webview = decode_webview_window(args);
      if (!webview) return fail(webview.error());
      request.webview = std::move(*webview);
      break;
    }
    case Verb::SetPrintTitle: {
      auto title = args.required<std::string>("title");
      if (!title) return fail(title.error());
      request.print_title = std::move(*title);
      break;
    }
    case Verb::Close:
    case Verb::Minimize:
    case Verb::ToggleMaximize:
    case Verb::StartDragging: break;
  }
  return request;
}

bool is_valid_window_label(const std::string& label) {
  if (label.empty()) return false;
  // Taken as unsigned char because isalnum is undefined for negative values, which bytes above 127
  // would be where char is signed.
  for (unsigned char c : label)
    if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  return true;
}

}  // namespace quarrow
