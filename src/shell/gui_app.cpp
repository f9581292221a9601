// The window program's entry: single-instance guard, the shared states, the
// dispatcher, the window "main" with the page, and the event loop.
#include "shell/gui_app.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "db/sql_facility.h"
#include "platform/folders.h"
#include "platform/memory.h"
#include "shell/dispatcher.h"
#include "shell/exit_sequence.h"
#include "shell/gui_host.h"
#include "shell/gui_icon.h"
#include "shell/opened_files.h"
#include "updater/program_path.h"
#include "shell/startup.h"
#include "updater/updater.h"

namespace quarrow {
namespace {

// Where this data folder's instance listens; nullopt when no safe place exists.
std::optional<InstanceOptions> instance_options() {
  auto data = app_data_dir();
  if (!data) {
    std::cerr << "single instance: " << data.error() << "\n";
    return std::nullopt;
  }
  auto dir = instance_dir(std::getenv("XDG_RUNTIME_DIR"));
  if (!dir) {
    std::cerr << "single instance: " << dir.error() << "\n";
    return std::nullopt;
  }
  InstanceOptions options;
  options.dir = *dir;
  options.name = instance_name(*data);
  return options;
}

}  // namespace

void mark_stage(const char* stage) {
  static const bool enabled = std::getenv("QUARROW_BENCH_PAINT") != nullptr;
  if (!enabled) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "STAGE %s %.1f\n", stage, static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
}

int run(int argc, char** argv) {
  mark_stage("main");
  keep_restart_pipe_private();
  memory::return_freed_memory_promptly();
  std::signal(SIGPIPE, SIG_IGN);
  // Before anything can replace the program file.
  auto program = resolve_program_path();
  if (!program) std::cerr << "could not resolve the program file: " << program.error() << "\n";
  GuiHost host;
  // Later launches arrive on the guard's thread; the callback itself runs on the main thread.
  InstanceGuard::Handler on_launch = [&host](LaunchMessage message) {
    host.run_on_main([&host, message = std::move(message)] {
      std::cerr << "a later launch handed over " << forwarded_set_files(message.args, message.cwd).size() << " set file(s)\n";
      on_second_instance(host, message.args, message.cwd);
    });
  };
  std::unique_ptr<InstanceGuard> guard;
  auto options = instance_options();
  if (options) {
    auto claimed = claim_instance(*options, LaunchMessage{std::vector<std::string>(argv, argv + argc), working_folder()}, on_launch);
    if (!claimed) {
      std::cerr << "single instance: " << claimed.error() << "\n";
      return 1;
    }
    if (!*claimed) return 0;  // handed over to the running instance
    guard = std::move(*claimed);
  }

  OpenedFiles opened(collect_opened_files(argc, argv, working_folder()));
  mark_stage("claimed");
  start_listing_font_families();
  // The page is painted by the CPU (see the web view's settings); without this the
  // web context would first bring up an EGL display only to leave it unused,
  // which costs about 100 ms of start-up. A value set by the user is kept.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    std::cerr << "could not open the display \"" << (display ? display : "") << "\"\n";
    return 1;
  }
  mark_stage("gtk");
  use_built_in_window_icon();
  SqlFacility sql;
  auto web_state = web::WebState::create();
  if (!web_state) {
    std::cerr << web_state.error() << "\n";
    return 1;
  }
  auto ai_state = ai::AiState::from_environment();
  AppContext context{host, opened, sql, *ai_state, **web_state};
  // Without its own path the program cannot be updated; the updater then fails its download.
  Updater updater(built_updater_settings(program ? std::optional(*program) : std::nullopt));
  context.updater = &updater;
  if (program) host.set_program(*program);
  Dispatcher dispatcher(context);
  host.attach(context, dispatcher);
  if (options) host.set_instance(std::move(guard), *options, on_launch);

  // The page's processes start while the start-up routine runs; its requests are
  // served on this thread, so none is answered before setup_app has returned.
  const char* start = std::getenv("QUARROW_START_URL");
  if (auto created = host.create_main_window(start && *start ? start : "/index.html"); !created) {
    std::cerr << "could not load the page: " << created.error() << "\n";
    return 1;
  }
  mark_stage("window");
  context.startup_notice = setup_app().notice;
  mark_stage("setup");
  // A session ending or a terminal's Ctrl+C closes like the close button: state saved, exit sequence run.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal_number, [](gpointer data) -> gboolean {
      static_cast<GuiHost*>(data)->request_close();
      return G_SOURCE_CONTINUE;
    }, &host);
  }
  gtk_main();
  leave_if_work_left(0);
  return 0;
}

}  // namespace quarrow
