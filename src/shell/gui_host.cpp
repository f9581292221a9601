// The windows and the window facility: close flow, window and webview commands,
// events to the pages, saved geometry and restart.
#include <glib-unix.h>
#include <unistd.h>

#include <iostream>
#include <utility>

#include "platform/folders.h"
#include "platform/fs.h"
#include "shell/dispatcher.h"
#include "shell/exit_sequence.h"
#include "shell/gui_app.h"
#include "shell/gui_host.h"
#include "updater/program_path.h"

namespace quarrow {
namespace {

// The page has 1,500 ms for its save-before-close work; this is the shell's own limit.
constexpr guint k_close_wait_ms = 3000;
// How long the old window waits for a restarted program's window at most.
constexpr guint k_restart_wait_ms = 15'000;

ScreenRect workarea_of(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

// The monitors' work areas, the primary monitor's first (when the display names one).
std::vector<ScreenRect> monitor_workareas() {
  std::vector<ScreenRect> areas;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary) areas.push_back(workarea_of(primary));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    // The primary monitor was put in front already, so it is skipped here. With no primary the
    // pointer is null, no monitor matches it, and the list simply follows the display's order.
    if (monitor != primary) areas.push_back(workarea_of(monitor));
  }
  return areas;
}

std::optional<std::filesystem::path> state_file() {
  auto data = app_data_dir();
  if (!data) return std::nullopt;
  return window_state_path(*data);
}

gboolean on_main_delete(GtkWidget*, GdkEvent*, gpointer host) {
  static_cast<GuiHost*>(host)->request_close();
  return TRUE;  // the close flow destroys the window when the page is done
}

// A program started by a restart tells the old one when its page has loaded.
void on_main_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) signal_restart_ready();
}

// Configure events arrive on moves and resizes alike. Returning FALSE lets GTK's own handling go
// on, which it needs for laying out the window.
gboolean on_main_configure(GtkWidget*, GdkEvent*, gpointer host) {
  static_cast<GuiHost*>(host)->note_main_geometry();
  return FALSE;
}

// Runs for a window however it ends: by a command, by GTK, or together with its parent. The label
// comes from the widget's own data, because the map may be changing at this moment.
void on_window_destroyed(GtkWidget* widget, gpointer host) {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "quarrow-label"));
  if (label) static_cast<GuiHost*>(host)->forget_window(label);
}

void apply_transparency(GtkWindow* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  // Without a compositor transparent pixels would show as black, so the page gets an opaque ground there.
  GdkRGBA ground = gdk_screen_is_composited(screen) ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
  webkit_web_view_set_background_color(view, &ground);
}

AppWindow make_window(GuiHost& host, const std::string& label, const std::string& title) {
  AppWindow window{label, GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)), create_web_view(host, label)};
  gtk_window_set_title(window.window, title.c_str());
  // The label is copied onto the widget and freed with it, so the destroy handler can tell which
  // entry of windows_ to erase without a pointer into the map.
  g_object_set_data_full(G_OBJECT(window.window), "quarrow-label", g_strdup(label.c_str()), g_free);
  gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(window.view));
  g_signal_connect(window.window, "destroy", G_CALLBACK(on_window_destroyed), &host);
  return window;
}

}  // namespace

// The thread that constructs the host counts as the main thread for is_main_thread(), so construct
// it on the thread that runs the GTK loop.
GuiHost::GuiHost() : main_thread_(std::this_thread::get_id()) {}

GuiHost::~GuiHost() {
  if (web_context_) g_object_unref(web_context_);
}

// Both objects are borrowed, not owned, and must outlive their use here. dispatch() uses the
// dispatcher without a null check, so this has to run before a page can make a call.
void GuiHost::attach(AppContext& context, Dispatcher& dispatcher) {
  context_ = &context;
  dispatcher_ = &dispatcher;
}

void GuiHost::set_instance(std::unique_ptr<InstanceGuard> guard, InstanceOptions options, InstanceGuard::Handler handler) {
  guard_ = std::move(guard);
  instance_options_ = std::move(options);
  instance_handler_ = std::move(handler);
}

// ---- the main window --------------------------------------------------------

Result<void> GuiHost::create_main_window(const std::string& start_path) {
  // Checked before any window exists, so a bad start path fails without leaving anything to clean
  // up.
  auto url = app_url_for(start_path);
  if (!url) return fail(url.error());
  web_context_ = create_web_context(*this);
  AppWindow main = make_window(*this, "main", "lintaVARNO");
  // Loading first lets the page's processes start while the window is being set up.
  webkit_web_view_load_uri(main.view, url->c_str());
  gtk_window_set_decorated(main.window, FALSE);
  GdkGeometry hints{};
  hints.min_width = k_window_min_width;
  hints.min_height = k_window_min_height;
  gtk_window_set_geometry_hints(main.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  apply_transparency(main.window, main.view);

  // A missing data folder, an unreadable file and an absent state all leave main_state_ at its
  // defaults; only the read error is reported. The fit below then applies to defaults and restored
  // values alike, since the monitors may differ from those at the time of saving.
  if (auto file = state_file()) {
    auto saved = load_window_state(*file);
    if (!saved) std::cerr << "could not restore the window state: " << saved.error() << "\n";
    if (saved && *saved) main_state_ = **saved;
  }
  main_state_ = fit_to_monitors(main_state_, monitor_workareas());
  gtk_window_set_default_size(main.window, main_state_.width, main_state_.height);
  // A position counts only when both coordinates are known; with one missing the window is
  // centred.
  if (main_state_.x && main_state_.y) {
    gtk_window_move(main.window, *main_state_.x, *main_state_.y);
  } else {
    gtk_window_set_position(main.window, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_decorated(main.window, main_state_.decorated);
  if (main_state_.maximized) gtk_window_maximize(main.window);
  if (main_state_.fullscreen) gtk_window_fullscreen(main.window);

  // The handlers are connected and the window registered before it is shown. note_main_geometry()
  // ignores events until "main" is in windows_, so the registration must come first for the
  // initial configure events to count.
  g_signal_connect(main.window, "delete-event", G_CALLBACK(on_main_delete), this);
  g_signal_connect(main.window, "configure-event", G_CALLBACK(on_main_configure), this);
  g_signal_connect(main.view, "load-changed", G_CALLBACK(on_main_load_changed), nullptr);
  windows_["main"] = main;
  gtk_widget_show_all(GTK_WIDGET(main.window));
  gtk_window_present(main.window);
  return ok();
}

// Keeps the flags current but records size and position only in the normal state. For example, a
// window of 1200x800 at (100, 50) that is maximized to 1920x1080 sets maximized and keeps 1200x800
// at (100, 50), so unmaximizing after the next start returns to that size.
void GuiHost::note_main_geometry() {
  AppWindow* main = find_window("main");
  if (!main) return;
  // There is no GdkWindow until the widget is realized; the window then counts as being in the
  // normal state.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(main->window));
  const GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  main_state_.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
  main_state_.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
  if (main_state_.maximized || main_state_.fullscreen || (flags & GDK_WINDOW_STATE_ICONIFIED)) return;
  int x = 0, y = 0;
  gtk_window_get_size(main->window, &main_state_.width, &main_state_.height);
  gtk_window_get_position(main->window, &x, &y);
  main_state_.x = x;
  main_state_.y = y;
}

// Refreshes the state from the live window when there is one. If GTK has destroyed the main window
// already, the values last noted are written instead. A failed save is reported but never stops
// the close or the restart.
void GuiHost::save_main_state() {
  AppWindow* main = find_window("main");
  if (main) {
    note_main_geometry();
    main_state_.visible = gtk_widget_get_visible(GTK_WIDGET(main->window));
    main_state_.decorated = gtk_window_get_decorated(main->window);
  }
  auto file = state_file();
  if (!file) return;
  if (auto saved = save_window_state(*file, main_state_); !saved) std::cerr << "could not save the window state: " << saved.error() << "\n";
}

// ---- close flow ---------------------------------------------------------------

void GuiHost::request_close() {
  // Only the first request starts the flow. Further clicks on the close button, while the page
  // saves or a print job holds the close back, do nothing.
  if (close_requested_) return;
  close_requested_ = true;
  AppWindow* main = find_window("main");
  if (!main) return finish_close();
  // The timer and the page's answer race, and both lead to finish_close(). The optional call in
  // the script gives undefined when the page has not installed the hook, so such a page answers at
  // once instead of running into the limit.
  close_timer_ = g_timeout_add(k_close_wait_ms, &GuiHost::on_close_timeout, this);
  webkit_web_view_call_async_javascript_function(main->view, "return await globalThis.__quarrowCloseRequested?.();", -1, nullptr,
                                                 nullptr, nullptr, nullptr, &GuiHost::on_close_answered, this);
}

// The page's return value is not used: an answer and an error both go on to close. When the
// timeout came first and the program has closed, finish_close() returns at its closed_ check.
void GuiHost::on_close_answered(GObject* view, GAsyncResult* result, gpointer host) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    std::cerr << "could not ask the page to save before closing: " << error->message << "\n";
    g_error_free(error);
  }
  static_cast<GuiHost*>(host)->finish_close();
}

gboolean GuiHost::on_close_timeout(gpointer host) {
  auto* self = static_cast<GuiHost*>(host);
  // The return value below removes this source, so the id is cleared first; otherwise
  // finish_close() would remove the same source as well.
  self->close_timer_ = 0;
  std::cerr << "the page did not answer the close request in time; closing\n";
  self->finish_close();
  return G_SOURCE_REMOVE;
}

// The common end of the close flow, reached by the page's answer, the timeout, the loss of the
// main window and the end of a print job. It can be entered several times before closed_ is set;
// after that each further call returns at once.
void GuiHost::finish_close() {
  if (closed_) return;
  if (close_timer_) g_source_remove(close_timer_);
  close_timer_ = 0;
  // One printing window is enough to put off the whole close. The callback starts this method
  // afresh, so with two windows printing it waits for the first, checks again, and then waits for
  // the second if that is still busy.
  for (auto& [label, window] : windows_) {
    if (is_printing(window.view)) {
      // A print job still being rendered would be cut off by closing its window.
      when_not_printing(window.view, [this] { finish_close(); });
      return;
    }
  }
  // Set before the windows are destroyed: destroying "main" calls forget_window(), which would
  // otherwise enter this method again. The state is saved next, while the main window can still be
  // asked for its geometry.
  closed_ = true;
  save_main_state();
  // Windows go first so that no page sends new work while the exit sequence runs.
  auto windows = windows_;
  // The loop runs over a copy because the destroy handler erases the window's entry from windows_,
  // which would invalidate the iterator in use.
  for (auto& [label, window] : windows) gtk_widget_destroy(GTK_WIDGET(window.window));
  if (context_) run_exit_sequence(*context_);
  gtk_main_quit();
}

void GuiHost::forget_window(const std::string& label) {
  // The entry goes first, so that finish_close() does not ask a destroyed view whether it is
  // printing. Losing "main" outside the close flow still ends the program, without the page being
  // asked to save.
  windows_.erase(label);
  if (label == "main" && !closed_) finish_close();
}

// ---- Host ---------------------------------------------------------------------

AppWindow* GuiHost::find_window(const std::string& label) {
  // Map entries keep their address while others come and go, so the pointer holds until this
  // window's own entry is erased. Code that runs later should keep the label and look it up again.
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

// On the thread that owns the main context the task can run before this call returns; from another
// thread it is queued. It therefore lives on the heap, and the destroy callback frees it after the
// run.
void GuiHost::run_on_main(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Ends the source after one run; G_SOURCE_CONTINUE would repeat the task.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The script is built on the calling thread, so the payload need not outlive the call. windows_ is
// read only inside the task, on the main thread, which keeps other threads away from the map.
void GuiHost::emit(const std::string& event, const Json& payload) {
  std::string script = event_script(event, payload);
  run_on_main([this, script = std::move(script)] {
    for (auto& [label, window] : windows_)
      webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  });
}

void GuiHost::run_script(const std::string& label, std::string script) {
  // The label is captured, not the window, because the window may be closed before a queued task
  // runs.
  run_on_main([this, label, script = std::move(script)] {
    if (AppWindow* window = find_window(label))
      webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
  });
}

void GuiHost::dispatch(const std::string& label, PageCall call, Responder reply) {
  dispatcher_->handle(call.cmd, std::move(call.body), std::move(reply), label);
}

void GuiHost::dialog(const std::string& window, const DialogRequest& request, Responder reply) {
  // An unknown label gives a dialog without a parent rather than a failure.
  AppWindow* parent = find_window(window);
  show_file_dialog(parent ? parent->window : nullptr, request, on_main_thread(*this, std::move(reply)));
}

Result<void> GuiHost::open_url(const std::string& url) { return launch_default_handler(url); }

Result<void> GuiHost::reveal_item_in_dir(const std::string& path) { return reveal_in_file_manager(path); }

void GuiHost::focus_main_window() {
  AppWindow* main = find_window("main");
  if (!main) return;
  // Presenting alone may leave a minimized window in the task bar, so it is restored first.
  gtk_window_deiconify(main->window);
  gtk_window_present(main->window);
}

// Hands over to a new process in a fixed order: check the program file, save the state, run the
// exit sequence, release the guard, start the program. The guard must be free before the start, or
// the new process would meet this instance as the running one. On success closed_ keeps
// finish_close() from running the exit sequence a second time during the wait.
Result<void> GuiHost::restart() {
  // Tested before anything is shut down, so a missing or non-executable file leaves the running
  // program untouched.
  if (::access(program_.c_str(), X_OK) != 0) return fail("could not restart: " + io_error_text(errno));
  mark_stage("restart");
  save_main_state();
  if (context_) run_exit_sequence(*context_);
  if (guard_) guard_->release();
  auto ready = start_restarted_program(program_, "quarrow-app");
  if (!ready) {
    // Still running: take the guard back so that later launches keep finding this instance.
    if (guard_ && instance_handler_) {
      auto again = claim_instance(instance_options_, LaunchMessage{}, instance_handler_);
      // Both levels matter: the claim itself may fail, or it may succeed without yielding a guard.
      if (again && *again) guard_ = std::move(*again);
    }
    return fail("could not restart: " + ready.error());
  }
  mark_stage("started");
  // This window stays on screen until the new program's window shows its page.
  closed_ = true;
  // A hangup or error ends the wait just as data does, so this process also goes when the new one
  // closes its end of the pipe without reporting.
  restart_watch_ = g_unix_fd_add(*ready, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &GuiHost::on_restarted, this);
  restart_timer_ = g_timeout_add(k_restart_wait_ms, &GuiHost::on_restart_timeout, this);
  restart_fd_ = *ready;
  return ok();
}

gboolean GuiHost::on_restarted(gint, GIOCondition, gpointer host) {
  auto* self = static_cast<GuiHost*>(host);
  // This source ends by its return value, so its id is cleared and end_after_restart() removes
  // only the timer. The timeout handler does the same the other way round.
  self->restart_watch_ = 0;
  self->end_after_restart();
  return G_SOURCE_REMOVE;
}

gboolean GuiHost::on_restart_timeout(gpointer host) {
  auto* self = static_cast<GuiHost*>(host);
  self->restart_timer_ = 0;
  self->end_after_restart();
  return G_SOURCE_REMOVE;
}

// The exit sequence has run already; only the windows and the event loop are left.
void GuiHost::end_after_restart() {
  // The descriptor doubles as the marker that a restart is pending; it is -1 before one and after
  // this method has run, so the ending happens once.
  if (restart_fd_ < 0) return;
  for (guint* source : {&restart_watch_, &restart_timer_})
    if (*source) g_source_remove(std::exchange(*source, 0));
  ::close(restart_fd_);
  restart_fd_ = -1;
  mark_stage("gone");
  auto windows = windows_;
  for (auto& [label, window] : windows) gtk_widget_destroy(GTK_WIDGET(window.window));
  gtk_main_quit();
}

// ---- window|* and webview|* ---------------------------------------------------

void GuiHost::window_command(const WindowRequest& request, Responder reply) {
  using Verb = WindowRequest::Verb;
  const std::string& label = request.target;
  AppWindow* window = find_window(label);
  if (!window) return reply(CommandReply::failure("window not found: " + label));
  switch (request.verb) {
    case Verb::Close:
      // The answer goes out before the close, since the page that asked may be the one that
      // disappears.
      reply(CommandReply::of(nullptr));
      if (label == "main") return request_close();
      // Waiting for a print job can take a while, so the window is looked up again by label when
      // the callback runs.
      return when_not_printing(window->view, [this, label] {
        if (AppWindow* still = find_window(label)) gtk_window_close(still->window);
      });
    case Verb::Minimize: gtk_window_iconify(window->window); break;
    case Verb::ToggleMaximize:
      if (gtk_window_is_maximized(window->window)) {
        gtk_window_unmaximize(window->window);
      } else {
        gtk_window_maximize(window->window);
      }
      break;
    case Verb::StartDragging: {
      GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window->window)));
      int x = 0, y = 0;
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      // The move is handed to the window manager as a drag with button 1 from the pointer's
      // present root position, because the request comes from the page and carries no GDK button
      // event.
      gtk_window_begin_move_drag(window->window, 1, x, y, gtk_get_current_event_time());
      break;
    }
    // Unlike Close, this skips the delete event and the page's saving. For "main" the destroy
    // handler still leads to finish_close().
    case Verb::Destroy:
      reply(CommandReply::of(nullptr));
      return destroy_window(label);
    case Verb::SetTheme: set_theme(request.theme); break;
    case Verb::SetZoom: webkit_web_view_set_zoom_level(window->view, request.zoom); break;
    // The reply moves into the call, which answers for itself; returning here avoids the shared
    // reply below.
    case Verb::CreateWebviewWindow: return create_webview_window(request.webview, std::move(reply));
    case Verb::SetPrintTitle: set_print_title(window->view, request.print_title); break;
  }
  reply(CommandReply::of(nullptr));
}

// Setting GTK's dark preference restyles every window and the pages in them
// even when the value stays the same (over 100 ms while the page is loading),
// so only a change is set.
void GuiHost::set_theme(WindowTheme theme) {
  constexpr const char* property = "gtk-application-prefer-dark-theme";
  // Whether this process has replaced the system's value (the settings are process-wide, and so is this).
  static bool overridden = false;
  GtkSettings* settings = gtk_settings_get_default();
  if (theme == WindowTheme::System) {
    // Resetting drops this process's value and brings back the system's. On a dark system, Light
    // sets FALSE and marks the override, Dark then sets TRUE, and System resets. Asking for Dark
    // straight away changes nothing and leaves no override to reset.
    if (overridden) gtk_settings_reset_property(settings, property);
    overridden = false;
    return;
  }
  const bool dark = theme == WindowTheme::Dark;
  gboolean current = FALSE;
  g_object_get(settings, property, &current, nullptr);
  if (bool(current) == dark) return;
  g_object_set(settings, property, gboolean(dark), nullptr);
  overridden = true;
}

void GuiHost::destroy_window(const std::string& label) {
  if (AppWindow* window = find_window(label)) gtk_widget_destroy(GTK_WIDGET(window->window));
}

void GuiHost::create_webview_window(const WebviewWindowSpec& spec, Responder reply) {
  // Labels are the keys of windows_; a second window under the same label would replace the first
  // one's entry and leave that window unreachable.
  if (find_window(spec.label)) return reply(CommandReply::failure("a webview with label `" + spec.label + "` already exists"));
  AppWindow* owner = nullptr;
  if (spec.parent) {
    owner = find_window(*spec.parent);
    // A named parent that is gone is a failure, found before a window is created. Without a named
    // parent the window stands alone.
    if (!owner) return reply(CommandReply::failure("window not found: " + *spec.parent));
  }
  AppWindow window = make_window(*this, spec.label, spec.title);
  gtk_window_set_default_size(window.window, spec.width, spec.height);
  if (owner) {
    gtk_window_set_transient_for(window.window, owner->window);
    gtk_window_set_destroy_with_parent(window.window, TRUE);
  }
  if (spec.center) gtk_window_set_position(window.window, owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  // Registered before loading, so that find_window() knows the label by the time the page makes
  // its first call.
  windows_[spec.label] = window;
  webkit_web_view_load_uri(window.view, spec.url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window.window));
  reply(CommandReply::of(nullptr));
}

}  // namespace quarrow
