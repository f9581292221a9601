#pragma once
// The GTK window program's host: the windows with their web views, the page
// bridge and the shell facilities that need the desktop. Only the gui_*.cpp
// files include this header.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/single_instance.h"
#include "shell/host.h"
#include "shell/page_bridge.h"
#include "shell/window_state.h"

namespace quarrow {

struct AppContext;
class Dispatcher;

struct AppWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

class GuiHost final : public Host {
 public:
  GuiHost();
  ~GuiHost() override;

  // Wires the host to the dispatcher and to the single-instance guard (released before a restart).
  void attach(AppContext& context, Dispatcher& dispatcher);
  void set_instance(std::unique_ptr<InstanceGuard> guard, InstanceOptions options, InstanceGuard::Handler handler);
  // The program file that a restart runs, resolved at start (updater/program_path.h).
  void set_program(std::filesystem::path program) { program_ = std::move(program); }

  // Creates the window "main" (restoring its saved state) showing `start_path` on the app origin.
  Result<void> create_main_window(const std::string& start_path);

  // Host
  void emit(const std::string& event, const Json& payload) override;
  void run_on_main(std::function<void()> task) override;
  void dialog(const std::string& window, const DialogRequest& request, Responder reply) override;
  Result<void> open_url(const std::string& url) override;
  Result<void> reveal_item_in_dir(const std::string& path) override;
  void window_command(const WindowRequest& request, Responder reply) override;
  void focus_main_window() override;
  Result<void> restart() override;

  // A call from the page of window `label`, on the main thread.
  void dispatch(const std::string& label, PageCall call, Responder reply);
  // Runs a script in the window's page on the main thread, in the order asked; nothing when the window is gone.
  void run_script(const std::string& label, std::string script);
  // The close button, Alt+F4 or window|close on the main window: asks the page to save first.
  void request_close();
  // A window is gone (destroyed by GTK or by a command).
  void forget_window(const std::string& label);
  // Geometry changes of the main window, for the saved state.
  void note_main_geometry();

  bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  AppWindow* find_window(const std::string& label);
  WebKitWebContext* web_context() const { return web_context_; }

 private:
  void finish_close();
  void save_main_state();
  void set_theme(WindowTheme theme);
  void create_webview_window(const WebviewWindowSpec& spec, Responder reply);
  void destroy_window(const std::string& label);

  std::thread::id main_thread_;
  AppContext* context_ = nullptr;
  Dispatcher* dispatcher_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, AppWindow> windows_;
  WindowState main_state_;
  bool close_requested_ = false;
  bool closed_ = false;
  guint close_timer_ = 0;
  std::unique_ptr<InstanceGuard> guard_;
  InstanceOptions instance_options_;
  InstanceGuard::Handler instance_handler_;
  std::filesystem::path program_ = "/proc/self/exe";

  static void on_close_answered(GObject* view, GAsyncResult* result, gpointer host);
  static gboolean on_close_timeout(gpointer host);

  // After a restart: the new program's ready pipe, watched together with a time limit.
  void end_after_restart();
  static gboolean on_restarted(gint fd, GIOCondition condition, gpointer host);
  static gboolean on_restart_timeout(gpointer host);
  int restart_fd_ = -1;
  guint restart_watch_ = 0;
  guint restart_timer_ = 0;
};

// gui_webview.cpp: the shared web context (data folder, app scheme) and the web views.
// Starts finding the system's font families that every web view hands its page.
void start_listing_font_families();
WebKitWebContext* create_web_context(GuiHost& host);
WebKitWebView* create_web_view(GuiHost& host, const std::string& label);
// The label of the window that shows the view ("" for none).
std::string label_of(WebKitWebView* view);

// gui_dialogs.cpp: dialog|open and dialog|save.
void show_file_dialog(GtkWindow* parent, const DialogRequest& request, Responder reply);

// gui_opener.cpp: the system's default handler and the file manager.
Result<void> launch_default_handler(const std::string& uri);
Result<void> reveal_in_file_manager(const std::string& path);

// gui_print.cpp: the web view's print request (dialog, or a PDF file with QUARROW_PRINT_TO).
gboolean on_print_requested(WebKitWebView* view, WebKitPrintOperation* operation, gpointer host);
// The title of the page's next print job (webview|set_print_title): it names the
// file the print dialog suggests, whatever title the view shows at that moment.
void set_print_title(WebKitWebView* view, const std::string& title);
// Runs `then` once the view has no print job being rendered (at once when it has none).
void when_not_printing(WebKitWebView* view, std::function<void()> then);
bool is_printing(WebKitWebView* view);

// Answers on the main thread: `reply` may be called from any thread.
Responder on_main_thread(GuiHost& host, Responder reply);

}  // namespace quarrow
