// window.print() in a page: the GTK print dialog, or with QUARROW_PRINT_TO
// naming a PDF file, straight into that file without a dialog (tests, scripts).
// The dialog suggests printing into the learner's Documents folder under a
// name made from the print job's title, which the page hands over before it
// prints (the view's title may not have caught up with the page's by then).
// The pages close their window right after printing; the pages are rendered
// into the print job after that moment, so closing waits for running prints.
// The print window also closes when its dialog is cancelled.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "platform/folders.h"
#include "shell/gui_host.h"
#include "shell/print_file_name.h"

namespace quarrow {
namespace {

constexpr const char* k_print_state_key = "quarrow-print-state";
constexpr const char* k_operation_done_key = "quarrow-print-done";
constexpr const char* k_operation_view_key = "quarrow-print-view";
constexpr const char* k_print_title_key = "quarrow-print-title";
constexpr const char* k_print_window_label = "print";

struct PrintState {
  int active = 0;
  std::vector<std::function<void()>> waiting;
};

PrintState& print_state(WebKitWebView* view) {
  auto* state = static_cast<PrintState*>(g_object_get_data(G_OBJECT(view), k_print_state_key));
  if (!state) {
    state = new PrintState;
    g_object_set_data_full(G_OBJECT(view), k_print_state_key, state, [](gpointer p) { delete static_cast<PrintState*>(p); });
  }
  return *state;
}

// Ends one operation's share of the view's running prints (once, whichever signal comes first).
void operation_done(WebKitPrintOperation* operation) {
  if (g_object_get_data(G_OBJECT(operation), k_operation_done_key)) return;
  g_object_set_data(G_OBJECT(operation), k_operation_done_key, GINT_TO_POINTER(1));
  auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(operation), k_operation_view_key));
  PrintState& state = print_state(view);
  if (--state.active == 0) {
    auto waiting = std::move(state.waiting);
    state.waiting.clear();
    for (auto& then : waiting) then();
  }
  g_object_unref(view);
}

void on_failed(WebKitPrintOperation* operation, GError* error, gpointer) {
  std::cerr << "printing failed: " << (error ? error->message : "unknown error") << "\n";
  operation_done(operation);
}

void on_finished(WebKitPrintOperation* operation, gpointer) { operation_done(operation); }

void track(WebKitWebView* view, WebKitPrintOperation* operation) {
  g_object_set_data(G_OBJECT(operation), k_operation_view_key, g_object_ref(view));
  ++print_state(view).active;
  g_signal_connect(operation, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(operation, "finished", G_CALLBACK(on_finished), nullptr);
}

Result<GtkPrintSettings*> file_settings(const char* target) {
  std::error_code ec;
  const std::string path = std::filesystem::absolute(target, ec).string();
  char* uri = ec ? nullptr : g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return fail(std::string("not a file path: ") + target);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  return settings;
}

// The folder a printed file goes to unless the learner picks another: the
// Documents folder, or the home folder while there is no Documents folder.
std::optional<std::filesystem::path> print_folder() {
  std::error_code ec;
  if (auto documents = documents_dir(); documents && std::filesystem::is_directory(*documents, ec)) return *documents;
  if (auto home = home_dir()) return *home;
  return std::nullopt;
}

// The title the page handed over for this print, taken once; without one the view's.
std::string take_print_title(WebKitWebView* view) {
  if (auto* handed = static_cast<const char*>(g_object_get_data(G_OBJECT(view), k_print_title_key))) {
    std::string title = handed;
    g_object_set_data(G_OBJECT(view), k_print_title_key, nullptr);
    return title;
  }
  const char* title = webkit_web_view_get_title(view);
  return title ? title : "";
}

// The dialog's choices for printing into a file: the job's title as the name
// (GTK adds ".pdf"). The folder is a path, as GTK's file printer reads it.
GtkPrintSettings* dialog_settings(WebKitWebView* view) {
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, print_file_name(take_print_title(view)).c_str());
  if (auto folder = print_folder()) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, folder->c_str());
  return settings;
}

// The print window shows nothing but the job: once its dialog is cancelled it
// closes, after the print request has returned to its page.
void close_print_window_later(WebKitWebView* view, GuiHost& host) {
  if (label_of(view) != k_print_window_label) return;
  g_idle_add(
      [](gpointer data) -> gboolean {
        if (AppWindow* window = static_cast<GuiHost*>(data)->find_window(k_print_window_label)) gtk_window_close(window->window);
        return G_SOURCE_REMOVE;
      },
      &host);
}

}  // namespace

void set_print_title(WebKitWebView* view, const std::string& title) {
  g_object_set_data_full(G_OBJECT(view), k_print_title_key, g_strdup(title.c_str()), g_free);
}

gboolean on_print_requested(WebKitWebView* view, WebKitPrintOperation* operation, gpointer host) {
  if (const char* target = std::getenv("QUARROW_PRINT_TO"); target && *target) {
    g_object_set_data(G_OBJECT(view), k_print_title_key, nullptr);
    auto settings = file_settings(target);
    if (!settings) {
      std::cerr << "printing failed: " << settings.error() << "\n";
      return TRUE;
    }
    webkit_print_operation_set_print_settings(operation, *settings);
    g_object_unref(*settings);
    track(view, operation);
    webkit_print_operation_print(operation);
    return TRUE;
  }
  GtkPrintSettings* settings = dialog_settings(view);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  track(view, operation);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  auto response = webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    operation_done(operation);
    close_print_window_later(view, *static_cast<GuiHost*>(host));
  }
  return TRUE;
}

bool is_printing(WebKitWebView* view) { return print_state(view).active > 0; }

void when_not_printing(WebKitWebView* view, std::function<void()> then) {
  PrintState& state = print_state(view);
  if (state.active == 0) return then();
  state.waiting.push_back(std::move(then));
}

}  // namespace quarrow
