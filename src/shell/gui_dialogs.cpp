// dialog|open and dialog|save through the desktop's file chooser.
#include <filesystem>

#include "platform/fs.h"
#include "shell/args.h"
#include "shell/gui_host.h"

namespace quarrow {
namespace {

struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool multiple = false;
  bool directory = false;
  std::vector<Filter> filters;
};

Result<std::vector<Filter>> decode_filters(const Json& value, const std::string& command) {
  const std::string prefix = "invalid args `filters` for command `" + command + "`: ";
  std::vector<Filter> filters;
  if (value.is_null()) return filters;
  if (!value.is_array()) return fail(prefix + "expected an array of {name, extensions}");
  for (const auto& entry : value) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("extensions") ||
        !entry["extensions"].is_array()) {
      return fail(prefix + "each filter needs a name and a list of extensions");
    }
    Filter filter{entry["name"].get<std::string>(), {}};
    for (const auto& ext : entry["extensions"]) {
      if (!ext.is_string()) return fail(prefix + "extensions must be texts");
      filter.extensions.push_back(ext.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<DialogOptions> decode_options(const Json& options, const std::string& command) {
  CommandBody body;
  body.value = options;
  Args args(body, command);
  DialogOptions decoded;
  auto title = args.optional<std::string>("title");
  if (!title) return fail(title.error());
  auto default_path = args.optional<std::string>("defaultPath");
  if (!default_path) return fail(default_path.error());
  auto multiple = args.optional<bool>("multiple");
  if (!multiple) return fail(multiple.error());
  auto directory = args.optional<bool>("directory");
  if (!directory) return fail(directory.error());
  decoded.title = *title;
  decoded.default_path = *default_path;
  decoded.multiple = multiple->value_or(false);
  decoded.directory = directory->value_or(false);
  if (options.is_object() && options.contains("filters")) {
    auto filters = decode_filters(options["filters"], command);
    if (!filters) return fail(filters.error());
    decoded.filters = std::move(*filters);
  }
  return decoded;
}

// "*.[vV][rR][nN][oO]": GTK 3's patterns are case-sensitive, set files are not.
std::string pattern_for(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      pattern += '?';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  std::error_code ec;
  std::filesystem::path target(path);
  if (std::filesystem::is_directory(target, ec)) {
    gtk_file_chooser_set_current_folder(chooser, target.c_str());
    return;
  }
  if (target.has_parent_path() && std::filesystem::is_directory(target.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, target.parent_path().c_str());
  if (saving && target.has_filename()) {
    gtk_file_chooser_set_current_name(chooser, target.filename().c_str());
  } else if (std::filesystem::exists(target, ec)) {
    gtk_file_chooser_set_filename(chooser, target.c_str());
  }
}

Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    char* name = gtk_file_chooser_get_filename(chooser);
    Json result = name ? Json(path_text(name)) : Json();
    g_free(name);
    return result;
  }
  Json list = Json::array();
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item; item = item->next) list.push_back(path_text(static_cast<char*>(item->data)));
  g_slist_free_full(names, g_free);
  return list;
}

struct PendingDialog {
  GtkFileChooserNative* native;
  bool multiple;
  Responder reply;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  Json answer = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog), pending->multiple) : Json();
  pending->reply(CommandReply::of(std::move(answer)));
  g_object_unref(pending->native);
  delete pending;
}

}  // namespace

void show_file_dialog(GtkWindow* parent, const std::string& kind, const Json& options, Responder reply) {
  auto decoded = decode_options(options, kind);
  if (!decoded) return reply(CommandReply::failure(decoded.error()));
  const bool saving = kind == "save";
  GtkFileChooserAction action = saving             ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : decoded->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = decoded->title.value_or(saving ? "저장" : "열기");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, saving ? "저장" : "열기", "취소");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  const bool multiple = !saving && decoded->multiple;
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& filter : decoded->filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(gtk_filter, pattern_for(ext).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  if (decoded->default_path) apply_default_path(chooser, *decoded->default_path, saving);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  auto* pending = new PendingDialog{native, multiple, std::move(reply)};
  g_signal_connect(native, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace quarrow
