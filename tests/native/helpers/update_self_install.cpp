// A small program that updates itself: given a server and a key it checks,
// downloads and installs the newer file over its own and starts it, waiting
// until the new program says it is ready; started without arguments it says
// which file it runs and how that file ends, then that it is ready.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/fs.h"
#include "updater/program_path.h"
#include "updater/updater.h"

namespace {

int report() {
  quarrow::keep_restart_pipe_private();
  auto program = quarrow::resolve_program_path();
  if (!program) return 3;
  auto bytes = quarrow::read_file(*program);
  if (!bytes) return 4;
  std::string tail = bytes->substr(bytes->size() >= 22 ? bytes->size() - 22 : 0);
  std::printf("running %s pid %d size %zu tail %s\n", program->c_str(), static_cast<int>(::getpid()), bytes->size(),
              tail.c_str());
  std::fflush(stdout);
  quarrow::signal_restart_ready();
  return 0;
}

int update(const char* server, const char* key) {
  auto program = quarrow::resolve_program_path();
  if (!program) return 3;
  quarrow::Updater updater({server, key, *program, "0.4.0"});
  auto offer = updater.check();
  if (!offer || !*offer) {
    std::printf("check: %s\n", offer ? "no update" : offer.error().c_str());
    return 5;
  }
  auto downloaded = updater.download((*offer)->rid, [](const quarrow::DownloadEvent&) {});
  auto installed = downloaded ? updater.install((*offer)->rid) : downloaded;
  if (!installed) {
    std::printf("update: %s\n", installed.error().c_str());
    return 6;
  }
  std::printf("installed over %s from pid %d\n", program->c_str(), static_cast<int>(::getpid()));
  std::fflush(stdout);
  auto ready = quarrow::start_restarted_program(*program, "update-self-install");
  if (!ready) {
    std::printf("restart: %s\n", ready.error().c_str());
    return 7;
  }
  char byte = 0;
  bool signalled = ::read(*ready, &byte, 1) == 1;
  std::printf("the new program %s\n", signalled ? "is ready" : "ended without a word");
  return signalled ? 0 : 8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return update(argv[1], argv[2]);
  return report();
}
