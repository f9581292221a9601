// The shell-facility commands each window's page may call. Everything else is
// refused with "Command {name} not allowed by ACL".
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/dispatcher.h"

namespace quarrow {
namespace {

// The views point at string literals, which live as long as the program, so no text is owned here.
struct FacilityGrant {
  std::string_view facility;
  std::vector<std::string_view> commands;
};

// Being listed only lets a call past the check in Dispatcher::handle; whether something answers it
// is decided by the branches of handle_facility. A new facility command therefore needs both an
// entry here and a branch there.
const std::vector<FacilityGrant>& main_window_grant() {
  static const std::vector<FacilityGrant> grant = {
      {"sql", {"load", "execute", "execute_batch", "select", "close"}},
      {"dialog", {"open", "save"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"updater", {"check", "download", "install", "download_and_install"}},
      {"process", {"restart"}},
      {"window",
       {"close", "minimize", "toggle_maximize", "start_dragging", "set_theme", "activity_name",
        "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
        "inner_size", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
        "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
        "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
        "scene_identifier", "theme", "title", "destroy", "internal_toggle_maximize"}},
      {"webview",
       {"set_webview_zoom", "create_webview_window", "set_print_title", "get_all_webviews", "webview_position", "webview_size",
        "internal_toggle_devtools"}},
      {"app",
       {"name", "version", "identifier", "bundle_type", "shell_version", "supports_multiple_windows",
        "register_listener", "remove_listener"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new", "get", "append", "prepend", "insert", "remove", "remove_at", "items", "popup", "create_default",
        "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_icon",
        "set_accelerator", "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp"}},
      {"path", {"resolve", "resolve_directory", "join", "normalize", "dirname", "basename", "extname", "is_absolute"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
  };
  return grant;
}

std::set<std::string, std::less<>> flatten(const std::vector<FacilityGrant>& grant) {
  std::set<std::string, std::less<>> names;
  // Joins each pair into the form in which calls arrive: "sql" and "load" become "sql|load". Both
  // sides must agree on the bar, since is_granted compares whole names.
  for (const auto& g : grant)
    for (auto c : g.commands) names.insert(std::string(g.facility) + "|" + std::string(c));
  return names;
}

}  // namespace

// The match is exact, with no wildcards and no folding of case. The set is built on the first call
// and only read afterwards, so later checks cost one lookup.
bool is_granted(const std::string& window, const std::string& name) {
  static const auto main_names = flatten(main_window_grant());
  // Plain command names are never in this set, as each entry contains a bar; the dispatcher does
  // not ask about them for "main".
  if (window == "main") return main_names.contains(name);
  // The print window only names its print job and closes itself.
  if (window == "print") return name == "webview|set_print_title" || name == "window|close";
  // A window with any other label gets nothing, not even the program's own commands, because the
  // dispatcher asks here for every name that does not come from "main".
  return false;
}

}  // namespace quarrow
