// A swap killed with SIGKILL at random points: the database is always the old
// or the restored one, whole, no staged recording is lost, and the next start
// completes the swap.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <fstream>
#include <thread>

#include "shell/restore_swap.h"
#include "startup_fixture.h"

namespace quarrow::testing {
namespace {

constexpr int k_iterations = 30;
constexpr int k_recordings = 120;

void prepare(DataFolder& folder) {
  write_bytes(folder.dir() / "vrno.db-wal", "stale log");
  write_bytes(folder.dir() / "vrno.db-shm", "stale shm");
  write_bytes(folder.raw() / "aud-0007.mp3", "archived 7");
  folder.commit_restore();
  for (int i = 0; i < k_recordings; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "aud-%04d.mp3", i);
    folder.stage_recording(name, "recording " + std::to_string(i) + std::string(2000, char('a' + i % 26)));
  }
}

// Starts the swap in a child process, as a start does: every swap of the test
// runs in a child of its own, so that the test process itself never runs the
// background work a swap starts while it forks. The child writes the lines
// of its errors to `errors` when it finishes.
pid_t start_swap_in_child(const DataFolder& folder, const fs::path& errors) {
  pid_t child = fork();
  if (child == 0) {
    std::ofstream out(errors);
    finish_staged_restore(folder.dir(), "vrno.db", out);
    out.close();
    _exit(0);
  }
  return child;
}

// Runs the swap in a child process and kills it after `delay`; returns whether it had finished.
bool swap_in_child_killed_after(const DataFolder& folder, std::chrono::microseconds delay) {
  pid_t child = start_swap_in_child(folder, "/dev/null");
  std::this_thread::sleep_for(delay);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status);
}

// Runs the swap to its end in a child process; the lines of its errors.
std::string swap_in_child(const DataFolder& folder, const fs::path& errors) {
  pid_t child = start_swap_in_child(folder, errors);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return bytes_of(errors);
}

std::chrono::microseconds time_one_swap() {
  TempHome home;
  DataFolder folder(home.data_dir());
  prepare(folder);
  auto started = std::chrono::steady_clock::now();
  swap_in_child(folder, home.root() / "errors");
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
}

void expect_nothing_lost(const DataFolder& folder, int iteration) {
  std::string database = bytes_of(folder.database());
  bool old_one = database == folder.old_bytes();
  bool new_one = database == folder.new_bytes();
  ASSERT_TRUE(old_one || new_one) << "iteration " << iteration << ": the database is neither whole copy";
  EXPECT_EQ(database_name(folder.database()), old_one ? "old" : "new") << "iteration " << iteration;
  bool pending = fs::exists(folder.marker());
  for (const auto& [name, bytes] : folder.staged_recordings()) {
    bool archived = bytes_of(folder.raw() / name) == bytes || name == "aud-0007.mp3";
    bool staged = bytes_of(folder.staged_raw() / name) == bytes;
    EXPECT_TRUE(archived || (staged && pending)) << "iteration " << iteration << ": " << name << " lost";
    // The restored database may name every staged recording, so they are all archived before it is in place.
    if (new_one) {
      EXPECT_TRUE(archived) << "iteration " << iteration << ": " << name;
    }
  }
  if (!new_one) {
    EXPECT_TRUE(pending) << "iteration " << iteration << ": the restore was dropped";
  }
}

TEST(SwapKilled, AtRandomPointsLosesNothing) {
  auto full = time_one_swap();
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delay(0, std::max<long>(full.count() * 3 / 2, 200));
  int finished = 0;
  for (int iteration = 0; iteration < k_iterations; ++iteration) {
    TempHome home;
    DataFolder folder(home.data_dir());
    prepare(folder);
    if (swap_in_child_killed_after(folder, std::chrono::microseconds(delay(random)))) ++finished;
    expect_nothing_lost(folder, iteration);

    // The next start.
    EXPECT_EQ(swap_in_child(folder, home.root() / "errors"), "");
    EXPECT_EQ(bytes_of(folder.database()), folder.new_bytes()) << "iteration " << iteration;
    for (const auto& [name, bytes] : folder.staged_recordings()) {
      if (name != "aud-0007.mp3") {
        EXPECT_EQ(bytes_of(folder.raw() / name), bytes) << name;
      }
    }
    EXPECT_EQ(bytes_of(folder.raw() / "aud-0007.mp3"), "archived 7");
    EXPECT_FALSE(fs::exists(folder.staging()));
    EXPECT_FALSE(fs::exists(folder.marker()));
  }
  std::cout << "one swap takes " << full.count() << " µs; " << finished << " of " << k_iterations
            << " children finished before the kill\n";
}

}  // namespace
}  // namespace quarrow::testing
