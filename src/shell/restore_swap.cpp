#include "shell/restore_swap.h"

#include <string>
#include <vector>

#include "backup/restore.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/result.h"

namespace quarrow {
namespace {

bool exists_at_all(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The old database's side files must go before the staged copy takes its
// name: a write-ahead log left beside the restored file would be replayed
// into it. A side file that cannot be removed stops the swap.
Result<void> remove_side_files(const fs::path& database) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path side = database;
    side += suffix;
    std::error_code ec;
    fs::remove(side, ec);
    if (exists_at_all(side))
      return fail((ec ? system_error_detail(ec.value()) : std::string("still present")) + ": " + path_text(side));
  }
  return ok();
}

// Moves the staged recordings into "raw" before the database is replaced, so
// no crash can leave a database that names recordings which were discarded.
// A name already in "raw" is the same content (archived names are content
// hashes) and stays in staging, to go with it.
Result<void> merge_staged_audio(const fs::path& staged_raw, const fs::path& raw) {
  std::error_code ec;
  fs::create_directories(raw, ec);
  if (ec || !fs::is_directory(raw)) return fail((ec ? system_error_detail(ec.value()) : "not a folder") + ": " + path_text(raw));
  if (!fs::is_directory(staged_raw, ec)) return ok();
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(staged_raw, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return fail(system_error_detail(ec.value()) + ": " + path_text(staged_raw));
  for (const auto& entry : entries) {
    fs::path target = raw / entry.filename();
    if (exists_at_all(target)) continue;
    fs::rename(entry, target, ec);
    if (ec) return fail(system_error_detail(ec.value()) + ": " + path_text(entry));
  }
  if (auto synced = fsync_path(raw); !synced) return synced;
  return fsync_path(staged_raw);
}

// One rename puts the staged file in place: the database is always either
// the old one or the restored one, whole.
Result<void> move_database_into_place(const fs::path& staged, const fs::path& database) {
  if (auto synced = fsync_path(staged); !synced) return fail(synced.error() + ": " + path_text(staged));
  if (auto moved = rename_durable(staged, database); !moved) return fail(moved.error() + ": " + path_text(staged));
  return ok();
}

// Removes the marker for good; false, with one line on `errors`, when it stays.
bool remove_marker(const fs::path& data_dir, std::ostream& errors) {
  std::error_code ec;
  fs::path marker = data_dir / k_restore_marker;
  if (!fs::remove(marker, ec) && ec) {
    errors << "restore failed: " << system_error_detail(ec.value()) << ": " << path_text(marker) << "\n";
    return false;
  }
  fsync_path(data_dir);
  return true;
}

void remove_staging(const fs::path& data_dir) {
  std::error_code ec;
  fs::remove_all(data_dir / k_restore_staging, ec);
}

Result<void> swap_in_staged_copy(const fs::path& data_dir, const fs::path& staging, const std::string& name) {
  fs::path database = data_dir / name;
  if (auto removed = remove_side_files(database); !removed) return removed;
  if (auto merged = merge_staged_audio(staging / k_audio_folder, data_dir / k_audio_folder); !merged) return merged;
  return move_database_into_place(staging / name, database);
}

}  // namespace

SwapOutcome finish_staged_restore(const fs::path& data_dir, const std::string& database_name, std::ostream& errors) {
  switch (backup::committed_restore(data_dir)) {
    case backup::CommittedRestore::None:
      // Left by a run that prepared without committing, or by a swap cut short
      // after its marker went: no later commit can name it.
      remove_staging(data_dir);
      return SwapOutcome::NothingCommitted;
    case backup::CommittedRestore::Unconfirmed:
      // The staging goes first: should the start be cut short in between, the
      // marker left behind has the next start say so again.
      errors << "restore dropped: the staged copy is not the one confirmed\n";
      remove_staging(data_dir);
      remove_marker(data_dir, errors);
      return SwapOutcome::Dropped;
    case backup::CommittedRestore::Confirmed:
      if (auto swapped = swap_in_staged_copy(data_dir, data_dir / k_restore_staging, database_name); !swapped) {
        errors << "restore failed: " << swapped.error() << "\n";
        return SwapOutcome::Failed;
      }
      break;
    case backup::CommittedRestore::AlreadyMoved:
      break;
  }
  // The marker goes first: a staging folder left behind without it is inert,
  // whereas a marker left behind would ask again.
  if (remove_marker(data_dir, errors)) remove_staging(data_dir);
  return SwapOutcome::Swapped;
}

}  // namespace quarrow
