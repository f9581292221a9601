// dialog|open and dialog|save through the desktop's file chooser.
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "platform/fs.h"
#include "shell/gui_host.h"

namespace quarrow {
namespace {

// "*.[vV][rR][nN][oO]": GTK 3's patterns are case-sensitive, set files are not.
std::string pattern_for(const std::string& extension) {
  // Without this case the loop would turn the star into "?", and "*.?" matches only one-character
  // extensions.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // Letters become a pair of both cases and the rest is copied, so "db3" gives "*.[dD][bB]3". The
  // unsigned type matters: std::isalpha is undefined for negative values, which bytes above 127
  // can be in a plain char.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      // A character with a meaning in patterns is replaced by "?", which matches any single
      // character, including the one meant.
      pattern += '?';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

// A path that is a folder just opens there. Otherwise its parent is opened if it exists, and the
// last part is proposed as the name when saving: "/data/out.txt" opens "/data" with "out.txt"
// filled in. The error_code overloads keep an unreadable path from throwing.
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
    // When opening, a file can only be preselected if it exists; a missing one leaves just the
    // folder set.
    gtk_file_chooser_set_filename(chooser, target.c_str());
  }
}

// A single choice gives a string, or null when the chooser has no file name for it; a multiple one
// gives an array. GTK hands over the strings and the list, so both are freed here.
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

bool names_existing_entry(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link whose target is missing still counts as an entry.
  return ::lstat(path.c_str(), &info) == 0;
}

// Lives on the heap from show_file_dialog until the call is answered, travelling as the signal's
// data pointer. Each handler takes it back into a unique_ptr, which frees it on return unless
// confirm_replace passes it on to the second question.
struct PendingDialog {
  GtkFileChooserNative* native;
  GtkWindow* parent;  // referenced while the dialog is open; may be null
  DialogRequest request;
  Responder reply;

  ~PendingDialog() {
    g_object_unref(native);
    if (parent) g_object_unref(parent);
  }
};

void on_replace_answered(GtkDialog* question, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(question), "quarrow-path"));
  // Cancelling or closing the question answers null, like a cancelled chooser. The path belongs to
  // the question, so it is read before the widget is destroyed.
  pending->reply(CommandReply::of(response == GTK_RESPONSE_ACCEPT && path ? Json(path) : Json()));
  gtk_widget_destroy(GTK_WIDGET(question));
}

// The chooser asked before replacing the name as typed; the name with its
// added extension can be another file that exists, so ask again for that one.
void confirm_replace(std::unique_ptr<PendingDialog> pending, const std::string& path) {
  const std::string name = path_text(std::filesystem::path(path).filename());
  GtkWidget* question = gtk_message_dialog_new(pending->parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                               "“%s” 파일이 이미 있습니다. 바꾸시겠습니까?", name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(question), "취소", GTK_RESPONSE_CANCEL, "바꾸기", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter on its own then keeps the existing file.
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  // The question gets its own copy, since `path` may be gone once this function returns.
  g_object_set_data_full(G_OBJECT(question), "quarrow-path", g_strdup(path.c_str()), g_free);
  g_signal_connect(question, "response", G_CALLBACK(on_replace_answered), pending.release());
  gtk_widget_show(question);
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  const bool multiple = pending->request.kind == DialogKind::Open && pending->request.multiple;
  Json chosen = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog), multiple) : Json();
  Json answer = completed_dialog_answer(pending->request, chosen);
  // An unchanged answer was already confirmed by the chooser or needs no question. If "/data/a"
  // became "/data/a.txt" and that entry exists, the user is asked about it. A changed answer must
  // be a string here.
  if (answer != chosen && names_existing_entry(answer.get<std::string>())) {
    return confirm_replace(std::move(pending), answer.get<std::string>());
  }
  pending->reply(CommandReply::of(std::move(answer)));
}

}  // namespace

void show_file_dialog(GtkWindow* parent, const DialogRequest& request, Responder reply) {
  const bool saving = request.kind == DialogKind::Save;
  GtkFileChooserAction action = saving              ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = request.title.value_or(saving ? "저장" : "열기");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, saving ? "저장" : "열기", "취소");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, !saving && request.multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(gtk_filter, pattern_for(ext).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  if (request.default_path) apply_default_path(chooser, *request.default_path, saving);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // Keeps the parent alive until the answer, as this function returns while the dialog is still
  // open; the destructor of PendingDialog gives the reference back.
  if (parent) g_object_ref(parent);
  auto* pending = new PendingDialog{native, parent, request, std::move(reply)};
  g_signal_connect(native, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace quarrow
