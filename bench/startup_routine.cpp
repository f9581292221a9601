// Times the start-up routine with nothing to restore: an existing, migrated
// study database in a temporary data folder, no marker. Built and run by
// bench/startup-routine.sh against a build folder's libraries.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "migrated_database.h"
#include "shell/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}


}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  char pattern[] = "/tmp/quarrow-startup-bench-XXXXXX";
  std::filesystem::path home = mkdtemp(pattern);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  make_migrated_database();

  auto first_start = Clock::now();
  quarrow::setup_app();  // the first call also builds the checksum variants
  double first = ms_since(first_start);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    quarrow::setup_app();
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  std::printf("setup_app with nothing to restore (existing migrated database), %d runs:\n", runs);
  std::printf("  first call %.3f ms; median %.3f ms; 95th percentile %.3f ms; max %.3f ms\n", first,
              times[times.size() / 2], times[times.size() * 95 / 100], times.back());
  std::filesystem::remove_all(home);
  return 0;
}
