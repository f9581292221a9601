// The core killed with SIGKILL at random moments while it writes a snapshot,
// an archive or a staged restore: no earlier backup and no study data may be
// lost, and what a later run finds is either whole or not there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "backup/archive_writer.h"
#include "backup/snapshots.h"
#include "backup_fixtures.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

using nlohmann::json;
using namespace std::chrono;
using namespace quarrow::backup;

constexpr int k_iterations = 8;
constexpr int k_rows = 40000;

// A quarrow-headless child that can be sent a request without waiting, and killed.
class KillableCore {
 public:
  KillableCore() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(QUARROW_HEADLESS_PATH, QUARROW_HEADLESS_PATH, nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~KillableCore() {
    kill_now();
    close(to_);
    close(from_);
  }
  void send(const std::string& cmd, const json& args) {
    std::string line = json{{"id", ++id_}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    (void)!write(to_, line.data(), line.size());
  }
  // Sends and waits for the reply's value; an error reply fails the test.
  json call(const std::string& cmd, const json& args) {
    send(cmd, args);
    return wait_for_last(cmd);
  }
  // Waits for the answer to the request sent last.
  json wait_for_last(const std::string& cmd = "last request") {
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl == std::string::npos) {
        char chunk[4096];
        ssize_t n = read(from_, chunk, sizeof chunk);
        if (n <= 0) throw std::runtime_error("the core ended early");
        buffer_.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      json reply = json::parse(buffer_.substr(0, nl));
      buffer_.erase(0, nl + 1);
      if (reply.value("id", json()) != id_) continue;
      EXPECT_FALSE(reply.contains("err")) << cmd << ": " << reply;
      return reply.value("ok", json());
    }
  }
  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  long id_ = 0;
  std::string buffer_;
};

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_wal_database(home.data_dir() / "vrno.db", k_rows, 200);
    fs::create_directories(backups);
    fs::create_directories(archive.parent_path());
    vacuum_into(home.data_dir() / "vrno.db", earlier_snapshot);
    earlier_snapshot_bytes = bytes_of(earlier_snapshot);
    for (char c : std::string("0123456789abcdef")) {
      std::string name = audio_name(c, c < 'a' ? "wav" : "mp3");
      write_bytes(home.data_dir() / "raw" / name, std::string(400000, c));
    }
    {
      KillableCore core;
      std::string temporary =
          core.call("backup_snapshot_path", {{"name", "manual-2000-01-01_000000.db"}, {"dir", backups.string()}});
      vacuum_into(home.data_dir() / "vrno.db", temporary);
      std::string snapshot = core.call("backup_snapshot_commit", {{"path", temporary}});
      core.call("backup_write_zip", {{"snapshot", snapshot}, {"dest", archive.string()}, {"dir", backups.string()}});
    }
    earlier_archive_bytes = bytes_of(archive);
    live_rows = row_count(home.data_dir() / "vrno.db");
    ASSERT_EQ(live_rows, std::to_string(k_rows));
  }

  // The earlier backups are untouched and the study data is all there.
  void expect_nothing_lost(const std::string& when) {
    EXPECT_EQ(bytes_of(earlier_snapshot), earlier_snapshot_bytes) << when;
    fs::path live = home.data_dir() / "vrno.db";
    Db db(live, SQLITE_OPEN_READONLY);
    EXPECT_EQ(db.scalar("PRAGMA quick_check"), "ok") << when;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + std::string(k_rows_table)), live_rows) << when;
    EXPECT_FALSE(fs::exists(home.data_dir() / "restore-pending")) << when;
    auto listed = list_auto_backups_in(backups);
    ASSERT_TRUE(listed) << when;
    for (const auto& entry : *listed) {
      EXPECT_EQ(row_count(entry.path), live_rows) << when << ": a listed snapshot is whole: " << entry.name;
    }
    // A copy cut short is still at its temporary name, which the next start removes.
    auto recordings = folder_files(backups / "녹음");
    for (const auto& [name, bytes] : recordings) {
      if (!is_recording_name(name)) continue;
      EXPECT_EQ(bytes, bytes_of(home.data_dir() / "raw" / name)) << when << ": recording copy " << name;
    }
  }

  // Kill moments spread over a whole run of `work` and a little beyond it.
  template <class Work>
  void kill_during(const std::string& what, Work work, std::function<void(const std::string&)> check) {
    auto started = steady_clock::now();
    {
      KillableCore core;
      work(core);
      core.wait_for_last();
    }
    auto full = duration_cast<microseconds>(steady_clock::now() - started);
    check(what + " (not killed)");
    std::mt19937 rng(std::random_device{}());
    for (int i = 0; i < k_iterations; ++i) {
      auto delay = microseconds(std::uniform_int_distribution<long>(0, full.count() * 6 / 5)(rng));
      {
        KillableCore core;
        work(core);
        std::this_thread::sleep_for(delay);
        core.kill_now();
      }
      std::string when = what + " killed after " + std::to_string(delay.count()) + " us of " +
                         std::to_string(full.count());
      expect_nothing_lost(when);
      check(when);
    }
  }

  TempHome home;
  fs::path backups = home.root() / "backups";
  fs::path earlier_snapshot = backups / "auto-2000-01-01.db";
  fs::path archive = home.root() / "usb" / "backup.zip";
  std::string earlier_snapshot_bytes, earlier_archive_bytes, live_rows;
};

// Sends the daily run's steps up to the snapshot itself, as the page does.
void start_daily_snapshot(KillableCore& core, const json& dir, const std::string& name) {
  core.call("sql|load", {{"db", "sqlite:vrno.db"}});
  core.call("backup_sync_recordings", {{"dir", dir}});
  std::string path = core.call("backup_snapshot_path", {{"name", name}, {"dir", dir}});
  core.send("sql|execute", {{"db", "sqlite:vrno.db"}, {"query", "VACUUM INTO $1"}, {"values", {path}}});
}

// The names in the backup folder that are no snapshot's final name.
std::vector<std::string> temporary_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& f : fs::directory_iterator(folder)) {
    std::string name = f.path().filename();
    if (name != "녹음" && !is_program_snapshot_name(name)) names.push_back(name);
  }
  return names;
}

TEST_F(KillTest, DuringTheDailySnapshot) {
  const json dir = backups.string();
  kill_during(
      "snapshot",
      [&](KillableCore& core) { start_daily_snapshot(core, dir, "auto-2000-01-02.db"); },
      [&](const std::string& when) {
        // The snapshot takes its name only when the page commits it, which never came.
        EXPECT_FALSE(fs::exists(backups / "auto-2000-01-02.db")) << when;
        EXPECT_FALSE(fs::exists(backups / "auto-2000-01-02.db-journal")) << when;
        // The next start clears the temporary file.
        KillableCore next_start;
        next_start.call("backup_clear_unfinished", {{"dir", dir}});
        EXPECT_EQ(temporary_names(backups), std::vector<std::string>{}) << when;
      });
}

// A forced run rewrites the day's snapshot: the earlier one, the very file
// expect_nothing_lost compares, stays whole until the new one replaces it.
TEST_F(KillTest, DuringAForcedDailySnapshot) {
  const json dir = backups.string();
  kill_during(
      "forced snapshot",
      [&](KillableCore& core) { start_daily_snapshot(core, dir, earlier_snapshot.filename().string()); },
      [&](const std::string& when) {
        auto listed = list_auto_backups_in(backups);
        ASSERT_TRUE(listed) << when;
        ASSERT_EQ(listed->size(), 1u) << when;
        EXPECT_EQ((*listed)[0].name, earlier_snapshot.filename().string()) << when;
      });
}

TEST_F(KillTest, DuringAnArchive) {
  kill_during(
      "archive",
      [&](KillableCore& core) {
        std::string temporary =
            core.call("backup_snapshot_path", {{"name", "manual-2000-01-02_000000.db"}, {"dir", backups.string()}});
        vacuum_into(home.data_dir() / "vrno.db", temporary);
        std::string snapshot = core.call("backup_snapshot_commit", {{"path", temporary}});
        core.send("backup_write_zip",
                  {{"snapshot", snapshot}, {"dest", archive.string()}, {"dir", backups.string()}});
      },
      [&](const std::string& when) {
        // The destination holds the earlier archive or a complete new one, never a part.
        std::string now = bytes_of(archive);
        if (now != earlier_archive_bytes) {
          auto entries = read_zip_with_python(archive);
          EXPECT_EQ(entries.size(), 18u) << when;
        }
        // Beside it at most the part file of the killed write, which the next write removes.
        int parts = 0;
        for (const auto& f : fs::directory_iterator(archive.parent_path())) {
          std::string name = f.path().filename();
          parts += is_archive_part_name(name);
          EXPECT_TRUE(name == "backup.zip" || is_archive_part_name(name)) << when << ": " << name;
        }
        EXPECT_LE(parts, 1) << when;
      });
}

// The backup folder may be shared, so the next start removes exactly the
// temporary files of the copies that were cut short.
TEST_F(KillTest, DuringTheRecordingsCopy) {
  const json dir = backups.string();
  const fs::path recordings = backups / "녹음";
  kill_during(
      "recordings copy",
      [&](KillableCore& core) {
        fs::remove_all(recordings);
        write_bytes(recordings / "interview.wav.0123456789abcdef.part", "the learner's own");
        core.send("backup_sync_recordings", {{"dir", dir}});
      },
      [&](const std::string& when) {
        KillableCore next_start;
        next_start.call("backup_clear_unfinished", {{"dir", dir}});
        for (const auto& [name, bytes] : folder_files(recordings))
          EXPECT_TRUE(is_recording_name(name) || name == "interview.wav.0123456789abcdef.part") << when << ": " << name;
        EXPECT_EQ(bytes_of(recordings / "interview.wav.0123456789abcdef.part"), "the learner's own") << when;
      });
}

TEST_F(KillTest, DuringAStagedRestore) {
  std::string live_bytes = bytes_of(home.data_dir() / "vrno.db");
  kill_during(
      "staged restore",
      [&](KillableCore& core) { core.send("restore_prepare", {{"source", archive.string()}}); },
      [&](const std::string& when) {
        EXPECT_EQ(bytes_of(home.data_dir() / "vrno.db"), live_bytes) << when;
        // Without a marker the next start leaves the data alone, and a new prepare starts clean.
        HeadlessClient next_start;
        EXPECT_EQ(bytes_of(home.data_dir() / "vrno.db"), live_bytes) << when;
        auto prepared = next_start.call("restore_prepare", {{"source", archive.string()}});
        EXPECT_TRUE(prepared.contains("ok")) << when << ": " << prepared;
        EXPECT_EQ(row_count(home.data_dir() / "restore-staging" / "vrno.db"), live_rows) << when;
        next_start.call("restore_cancel");
      });
}

}  // namespace
}  // namespace quarrow::testing
