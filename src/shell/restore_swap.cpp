#include "shell/restore_swap.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "backup/recordings_merge.h"
#include "backup/restore.h"
#include "backup/staging_folder.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/result.h"

namespace quarrow {
namespace {

constexpr const char* k_side_suffixes[] = {"-wal", "-shm", "-journal"};
// Inside the staging folder: the old database's side files while the staged
// copy takes the database's name.
constexpr const char* k_replaced_side_files = "replaced";

bool exists_at_all(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

fs::path side_file(const fs::path& database, const char* suffix) {
  fs::path side = database;
  side += suffix;
  return side;
}

// The old database's side files must go before the staged copy takes its
// name: a write-ahead log left beside the restored file would be replayed
// into it. They move into the staging folder, to go with it, or to come back
// beside the old database should the swap be given up.
Result<void> move_side_files_aside(const fs::path& database, const fs::path& aside) {
  std::error_code ec;
  fs::create_directory(aside, ec);
  if (ec) return fail(io_error_text(ec, aside));
  for (const char* suffix : k_side_suffixes) {
    const fs::path side = side_file(database, suffix);
    if (!exists_at_all(side)) continue;
    if (::rename(side.c_str(), (aside / side.filename()).c_str()) != 0) return fail(io_error_text(errno, side));
  }
  return ok();
}

// Puts the side files moved aside back beside the old database.
void put_side_files_back(const fs::path& database, const fs::path& aside) {
  for (const char* suffix : k_side_suffixes) {
    const fs::path side = side_file(database, suffix);
    const fs::path moved = aside / side.filename();
    if (exists_at_all(moved) && !exists_at_all(side)) ::rename(moved.c_str(), side.c_str());
  }
  (void)fsync_path(database.parent_path());
}

// One rename puts the staged file in place: the database is always either
// the old one or the restored one, whole.
Result<void> move_database_into_place(const fs::path& staged, const fs::path& database) {
  if (auto synced = fsync_path(staged); !synced) return synced;
  return rename_durable(staged, database);
}

// Removes the marker for good; false, with one line on `errors`, when it stays.
bool remove_marker(const fs::path& data_dir, std::ostream& errors) {
  std::error_code ec;
  fs::path marker = data_dir / k_restore_marker;
  if (!fs::remove(marker, ec) && ec) {
    errors << "restore failed: " << system_error_detail(ec.value()) << ": " << path_text(marker) << "\n";
    return false;
  }
  (void)fsync_path(data_dir);
  return true;
}

// The staged copy becomes the study data: its recordings join "raw" before
// the database is replaced, so that no crash can leave a database naming
// recordings that were discarded.
class Swap {
 public:
  Swap(const fs::path& data_dir, const std::string& database_name)
      : database_(data_dir / database_name),
        staging_(data_dir / k_restore_staging),
        merge_(staging_ / k_audio_folder, data_dir / k_audio_folder) {}

  Result<void> run() {
    if (auto merged = merge_.run(); !merged) return merged;
    if (auto aside = move_side_files_aside(database_, staging_ / k_replaced_side_files); !aside) return aside;
    return move_database_into_place(staging_ / database_.filename(), database_);
  }

  // Puts back what run() changed, so that the data is as it was before the restore.
  void undo() {
    put_side_files_back(database_, staging_ / k_replaced_side_files);
    merge_.take_back();
  }

 private:
  fs::path database_;
  fs::path staging_;
  backup::RecordingsMerge merge_;
};

// The swap failed: the data goes back to what it was, and the marker goes
// with the staged copy, so that no later start applies it over newer work.
SwapReport give_up(const fs::path& data_dir, Swap& swap, const std::string& cause, std::ostream& errors) {
  errors << "restore failed: " << cause << "\n";
  swap.undo();
  remove_marker(data_dir, errors);
  // Without its staging a marker left behind names no copy: the next start drops it.
  (void)backup::discard_staging(data_dir / k_restore_staging);
  return {SwapOutcome::GivenUp, std::string(k_restore_given_up_prefix) + cause + k_restore_given_up_suffix};
}

SwapReport settle_committed_restore(const fs::path& data_dir, const std::string& database_name, std::ostream& errors) {
  const fs::path staging = data_dir / k_restore_staging;
  switch (backup::committed_restore(data_dir)) {
    case backup::CommittedRestore::None:
      // Left by a run that prepared without committing, or by a swap cut short
      // after its marker went: no later commit can name it.
      (void)backup::discard_staging(staging);
      return {SwapOutcome::NothingCommitted, std::nullopt};
    case backup::CommittedRestore::Unconfirmed:
      // The staging goes first: should the start be cut short in between, the
      // marker left behind has the next start say so again.
      errors << "restore dropped: the staged copy is not the one confirmed\n";
      (void)backup::discard_staging(staging);
      remove_marker(data_dir, errors);
      return {SwapOutcome::Dropped, k_restore_dropped_text};
    case backup::CommittedRestore::Confirmed: {
      Swap swap(data_dir, database_name);
      if (auto swapped = swap.run(); !swapped) return give_up(data_dir, swap, swapped.error(), errors);
      break;
    }
    case backup::CommittedRestore::AlreadyMoved:
      break;
  }
  // The marker goes first: a staging folder left behind without it is inert,
  // whereas a marker left behind would ask again.
  if (remove_marker(data_dir, errors)) (void)backup::discard_staging(staging);
  return {SwapOutcome::Swapped, std::nullopt};
}

}  // namespace

SwapReport finish_staged_restore(const fs::path& data_dir, const std::string& database_name, std::ostream& errors) {
  SwapReport report = settle_committed_restore(data_dir, database_name, errors);
  // What this start or an earlier run moved aside goes, without holding up the start.
  backup::clear_discarded_later(data_dir);
  return report;
}

}  // namespace quarrow
