#include "backup/staging_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "backup/file_copy.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/program_end.h"
#include "platform/thread_pool.h"
#include "platform/tree_removal.h"

namespace quarrow::backup {
namespace {

fs::path discarded_folder_of(const fs::path& staging) { return staging.parent_path() / k_restore_discarded; }

// A name in the discarded folder that no earlier discard took.
std::string discarded_name() {
  std::random_device random;
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", random(), random());
  return std::string(k_restore_staging) + "." + text;
}

// Removes every entry of one discarded folder, then the folder; stops when the program ends.
void clear_discarded_folder(const fs::path& folder) {
  std::error_code ec;
  // Only a folder of ours: a link there leads to what is not.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (remove_tree(it->path()) == TreeRemoval::Stopped) return;
  }
  ::rmdir(folder.c_str());
}

// One clearing at a time in the process, on the runtime pool: the exit gives
// it no more than its shared grace, and it stops at the program's end anyway.
class Clearer {
 public:
  void request(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    pending_.insert(folder);
    if (running_) return;
    running_ = true;
    runtime_pool().post([this] { run(); }, ExitWait::Bounded);
  }

 private:
  void run() {
    for (;;) {
      fs::path folder;
      {
        std::lock_guard lock(mutex_);
        if (pending_.empty() || program_is_ending()) {
          running_ = false;
          return;
        }
        folder = *pending_.begin();
        pending_.erase(pending_.begin());
      }
      clear_discarded_folder(folder);
    }
  }

  std::mutex mutex_;
  std::set<fs::path> pending_;
  bool running_ = false;
};

Clearer& clearer() {
  static Clearer* instance = new Clearer;  // outlives every task that uses it
  return *instance;
}

constexpr int k_move_attempts = 4;

// Moves `staging` into the discarded folder; the system's error when it cannot.
int move_aside(const fs::path& staging, const fs::path& discarded) {
  if (::mkdir(discarded.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat info {};
  if (::lstat(discarded.c_str(), &info) != 0) return errno;
  // Only a folder of ours: a link there leads to what is not.
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (::rename(staging.c_str(), (discarded / discarded_name()).c_str()) != 0) return errno;
  return 0;
}

}  // namespace

Result<void> discard_staging(const fs::path& staging) {
  if (!has_entry(staging)) return ok();
  const fs::path discarded = discarded_folder_of(staging);
  // The clearing removes the discarded folder once it has emptied it, which
  // may fall between making it and moving into it: that is tried again.
  int error = 0;
  for (int attempt = 0; attempt < k_move_attempts; ++attempt) {
    error = move_aside(staging, discarded);
    if (error != ENOENT || !has_entry(staging)) break;
  }
  if (error == 0) {
    clearer().request(discarded);
    return ok();
  }
  // Left in place, it is at least no copy a commit would take.
  ::unlink((staging / k_prepared_mark).c_str());
  return fail(io_error_text(error, staging));
}

Result<void> make_fresh_staging(const fs::path& staging) {
  if (auto discarded = discard_staging(staging); !discarded) return discarded;
  std::error_code ec;
  fs::create_directories(staging / k_audio_folder, ec);
  if (ec) return fail(io_error_text(ec));
  return ok();
}

void clear_discarded_later(const fs::path& data_dir) {
  const fs::path discarded = data_dir / k_restore_discarded;
  if (has_entry(discarded)) clearer().request(discarded);
}

}  // namespace quarrow::backup
