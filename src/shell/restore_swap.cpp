#include "shell/restore_swap.h"

#include <string>
#include <vector>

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
      return fail((ec ? io_error_text(ec) : std::string("still present")) + ": " + path_text(side));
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
  if (ec || !fs::is_directory(raw)) return fail((ec ? io_error_text(ec) : "not a folder") + ": " + path_text(raw));
  if (!fs::is_directory(staged_raw, ec)) return ok();
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(staged_raw, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return fail(io_error_text(ec) + ": " + path_text(staged_raw));
  for (const auto& entry : entries) {
    fs::path target = raw / entry.filename();
    if (exists_at_all(target)) continue;
    fs::rename(entry, target, ec);
    if (ec) return fail(io_error_text(ec) + ": " + path_text(entry));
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

void discard_staging(const fs::path& data_dir, std::ostream& errors) {
  std::error_code ec;
  fs::remove_all(data_dir / k_restore_staging, ec);
  fs::path marker = data_dir / k_restore_marker;
  if (!fs::remove(marker, ec) && ec) {
    errors << "restore failed: " << io_error_text(ec) << ": " << path_text(marker) << "\n";
    return;
  }
  fsync_path(data_dir);
}

Result<void> swap_in_staged_copy(const fs::path& data_dir, const fs::path& staging, const std::string& name) {
  fs::path database = data_dir / name;
  if (auto removed = remove_side_files(database); !removed) return removed;
  if (auto merged = merge_staged_audio(staging / k_audio_folder, data_dir / k_audio_folder); !merged) return merged;
  return move_database_into_place(staging / name, database);
}

}  // namespace

void finish_staged_restore(const fs::path& data_dir, const std::string& database_name, std::ostream& errors) {
  if (!exists_at_all(data_dir / k_restore_marker)) return;
  fs::path staging = data_dir / k_restore_staging;
  if (has_sqlite_header(staging / database_name)) {
    if (auto swapped = swap_in_staged_copy(data_dir, staging, database_name); !swapped) {
      errors << "restore failed: " << swapped.error() << "\n";
      return;
    }
  }
  discard_staging(data_dir, errors);
}

}  // namespace quarrow
