#include "backup/snapshots.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "backup/database_copy.h"
#include "backup/database_header.h"
#include "backup/file_copy.h"
#include "media/audio_name.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/working_file.h"

namespace quarrow::backup {
namespace {

constexpr std::size_t k_names_per_helper = 128;
constexpr std::size_t k_max_helpers = 3;

bool has_hot_journal(const fs::path& database) {
  fs::path journal = database;
  journal += "-journal";
  struct stat st {};
  return ::stat(journal.c_str(), &st) == 0 && st.st_size > 0;
}

// The header's page count matches the file's size: "VACUUM INTO" writes the
// final count only when it finishes.
bool has_whole_database_header(int fd, std::uint64_t file_size) {
  DatabaseHeader header{};
  if (::pread(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) return false;
  auto recorded = recorded_database_size(header);
  return recorded && *recorded == file_size;
}

// 'd' in the shape stands for one ASCII digit, anything else for itself.
bool has_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool fits = shape[i] == 'd' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
    if (!fits) return false;
  }
  return true;
}

// The page's backupDate and backupStamp.
constexpr std::string_view k_date_shape = "dddd-dd-dd";
constexpr std::string_view k_stamp_shape = "dddd-dd-dd_dddddd";

// `prefix`, a text of the shape, ".db".
bool is_dated_snapshot_name(std::string_view name, std::string_view prefix, std::string_view shape) {
  constexpr std::string_view extension = ".db";
  if (!name.starts_with(prefix) || !name.ends_with(extension) || name.size() < prefix.size() + extension.size())
    return false;
  return has_shape(name.substr(prefix.size(), name.size() - prefix.size() - extension.size()), shape);
}

// Closes a folder listing when the scope ends.
struct FolderListing {
  DIR* dir = nullptr;
  ~FolderListing() {
    if (dir) ::closedir(dir);
  }
};

}  // namespace

bool is_auto_backup_name(std::string_view name) { return is_dated_snapshot_name(name, "auto-", k_date_shape); }

bool is_manual_snapshot_name(std::string_view name) {
  return is_dated_snapshot_name(name, "manual-", k_stamp_shape);
}

bool is_program_snapshot_name(std::string_view name) {
  return is_auto_backup_name(name) || is_manual_snapshot_name(name) ||
         is_dated_snapshot_name(name, "before-restore-", k_stamp_shape);
}

bool is_recording_name(std::string_view name) {
  auto parsed = parse_archived_audio_name(name);
  return parsed && parsed->extension == "wav";
}

bool is_whole_database(const fs::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return false;
  int fd = *opened;
  struct stat st {};
  bool whole = ::fstat(fd, &st) == 0 && has_whole_database_header(fd, static_cast<std::uint64_t>(st.st_size));
  ::close(fd);
  return whole && !has_hot_journal(path);
}

namespace {

// The temporary paths handed out and not yet committed or discarded.
class IssuedTemporaries {
 public:
  void add(const fs::path& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(path);
  }
  // True when `path` was handed out; it is then no longer.
  bool take(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return paths_.erase(path) > 0;
  }

 private:
  std::mutex mutex_;
  std::set<fs::path> paths_;
};

IssuedTemporaries& issued_temporaries() {
  static IssuedTemporaries issued;
  return issued;
}

// The final name of a temporary path that was handed out, taking it back.
std::optional<std::string> take_issued(const fs::path& temp_path) {
  auto name = snapshot_final_name(temp_path.filename().native());
  if (!name || !issued_temporaries().take(temp_path)) return std::nullopt;
  return name;
}

// A regular file itself, not a symbolic link to one.
bool is_plain_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<fs::path> snapshot_path(std::string_view name, const std::optional<std::string>& dir) {
  if (!is_program_snapshot_name(name)) return fail(std::string(k_bad_snapshot_name_text));
  auto folder = resolve_backup_dir(dir);
  if (!folder) return folder;
  // A snapshot committed there would be renamed over the study database or its side files.
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  if (lies_within(*folder, *data)) return fail(std::string(k_bad_snapshot_name_text));
  fs::path temporary = unique_temp_sibling(*folder / name, "part");
  issued_temporaries().add(temporary);
  return temporary;
}

std::optional<std::string> snapshot_final_name(std::string_view temp_name) {
  auto name = temp_sibling_final_name(temp_name);
  if (!name || !is_program_snapshot_name(*name)) return std::nullopt;
  return std::string(*name);
}

Result<fs::path> commit_snapshot(const fs::path& temp_path) {
  auto name = take_issued(temp_path);
  if (!name || !is_plain_file(temp_path)) return fail(std::string(k_bad_snapshot_name_text));
  auto failed = [&temp_path](std::string text) -> Result<fs::path> {
    remove_with_journal(temp_path);
    return fail(std::move(text));
  };
  if (!is_whole_database(temp_path)) return failed(std::string(k_snapshot_not_whole_text));
  if (auto flushed = fsync_path(temp_path); !flushed)
    return failed(std::string(k_snapshot_write_failed_text) + flushed.error());
  fs::path final_path = temp_path.parent_path() / *name;
  // A journal left beside the final name by an older, killed snapshot would
  // make the new file look unfinished.
  fs::path journal = final_path;
  journal += "-journal";
  ::unlink(journal.c_str());
  if (auto renamed = rename_durable(temp_path, final_path); !renamed)
    return failed(std::string(k_snapshot_write_failed_text) + renamed.error());
  return final_path;
}

Result<void> discard_snapshot(const fs::path& temp_path) {
  if (!take_issued(temp_path)) return fail(std::string(k_bad_snapshot_name_text));
  remove_with_journal(temp_path);
  return ok();
}

Result<void> check_archive_snapshot(const fs::path& snapshot, const std::optional<std::string>& dir) {
  if (!is_manual_snapshot_name(snapshot.filename().native())) return fail(std::string(k_bad_snapshot_name_text));
  auto folder = resolve_backup_dir(dir);
  if (!folder) return fail(folder.error());
  struct stat st {};
  bool link = ::lstat(snapshot.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (link || !same_folder(snapshot.parent_path(), *folder)) return fail(std::string(k_bad_snapshot_name_text));
  return ok();
}

namespace {

bool is_unfinished_snapshot_name(std::string_view name) {
  if (name.ends_with("-journal")) name.remove_suffix(std::string_view("-journal").size());
  if (auto final_name = snapshot_final_name(name)) return is_program_snapshot_name(*final_name);
  // An archive deletes its manual snapshot once packed; one still here was never packed.
  return is_manual_snapshot_name(name);
}

// The temporary file a stop left when it cut a copy of a recording short
// (copy_file_durable's "<name>.<16 hex digits>.part"), of any archived audio kind.
bool is_unfinished_recording_copy(std::string_view name) {
  auto final_name = temp_sibling_final_name(name);
  return final_name && parse_archived_audio_name(*final_name);
}

// Removes the files of `folder` whose names `is_leftover` picks; a folder that
// is not there holds none. The count removed.
Result<std::size_t> remove_leftovers(const fs::path& folder, bool (*is_leftover)(std::string_view)) {
  FolderListing listing{::opendir(folder.c_str())};
  if (!listing.dir) {
    if (errno == ENOENT) return std::size_t{0};
    return fail(io_error_text(errno));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing.dir))
    if (is_leftover(entry->d_name)) names.emplace_back(entry->d_name);
  if (errno != 0) return fail(io_error_text(errno));
  std::size_t removed = 0;
  for (const auto& name : names)
    if (remove_if_abandoned(::dirfd(listing.dir), name.c_str())) ++removed;
  return removed;
}

}  // namespace

Result<std::size_t> remove_unfinished_snapshots(const std::optional<std::string>& dir) {
  auto folder = resolve_backup_dir(dir);
  if (!folder) return fail(folder.error());
  auto snapshots = remove_leftovers(*folder, is_unfinished_snapshot_name);
  if (!snapshots) return snapshots;
  auto recordings = remove_leftovers(*folder / k_recordings_folder_name, is_unfinished_recording_copy);
  if (!recordings) return recordings;
  return *snapshots + *recordings;
}

namespace {

struct AutoBackup {
  fs::path path;
  BackupEntry entry;
};

// One automatic backup of the folder, or none when it is not a whole database
// or cannot be examined. Works relative to the open folder, so that a large
// folder costs few system calls per file.
std::optional<AutoBackup> examine_auto_backup(int folder_fd, const fs::path& folder, const std::string& name,
                                              const std::unordered_set<std::string>& journals) {
  auto opened = open_regular_file(name, folder_fd);
  if (!opened) return std::nullopt;
  int fd = *opened;
  struct stat st {};
  bool whole = ::fstat(fd, &st) == 0 && st.st_mtim.tv_sec >= 0 &&
               has_whole_database_header(fd, static_cast<std::uint64_t>(st.st_size));
  ::close(fd);
  if (!whole) return std::nullopt;
  if (journals.contains(name + "-journal")) {
    struct stat journal {};
    if (::fstatat(folder_fd, (name + "-journal").c_str(), &journal, 0) == 0 && journal.st_size > 0) return std::nullopt;
  }
  fs::path path = folder / name;
  return AutoBackup{path, BackupEntry{sanitize_utf8(name), path_text(path), static_cast<std::uint64_t>(st.st_size),
                                      static_cast<std::uint64_t>(st.st_mtim.tv_sec)}};
}

struct FolderNames {
  std::vector<std::string> auto_backups;
  std::unordered_set<std::string> journals;
};

Result<FolderNames> read_folder_names(DIR* dir) {
  FolderNames names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (is_auto_backup_name(name)) names.auto_backups.push_back(std::move(name));
    else if (name.ends_with("-journal")) names.journals.insert(std::move(name));
  }
  if (errno != 0) return fail(io_error_text(errno));
  return names;
}

// Examining a file costs a few system calls, so a large folder is shared out
// among helper threads, each filling its own slots; the order stays the names' order.
std::vector<std::optional<AutoBackup>> examine_all(int folder_fd, const fs::path& folder, const FolderNames& names) {
  const auto& list = names.auto_backups;
  std::vector<std::optional<AutoBackup>> slots(list.size());
  auto examine_range = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) slots[i] = examine_auto_backup(folder_fd, folder, list[i], names.journals);
  };
  std::size_t helpers = list.size() >= 2 * k_names_per_helper ? std::min(k_max_helpers, list.size() / k_names_per_helper) : 0;
  std::size_t share = (list.size() + helpers) / (helpers + 1);
  std::vector<std::thread> threads;
  for (std::size_t h = 1; h <= helpers; ++h) {
    std::size_t from = std::min(h * share, list.size()), to = std::min(from + share, list.size());
    try {
      threads.emplace_back(examine_range, from, to);
    } catch (const std::system_error&) {
      examine_range(from, to);  // no thread to be had: do it here
    }
  }
  examine_range(0, std::min(share, list.size()));
  for (auto& thread : threads) thread.join();
  return slots;
}

// Sorted on the file names' bytes, so names that are not valid text still sort
// and are removed under their real names.
Result<std::vector<AutoBackup>> find_auto_backups(const fs::path& folder) {
  FolderListing listing{::opendir(folder.c_str())};
  if (!listing.dir) return fail(io_error_text(errno));
  auto names = read_folder_names(listing.dir);
  if (!names) return fail(names.error());
  std::sort(names->auto_backups.begin(), names->auto_backups.end(), std::greater<>());
  std::vector<AutoBackup> found;
  for (auto& slot : examine_all(::dirfd(listing.dir), folder, *names))
    if (slot) found.push_back(std::move(*slot));
  return found;
}

}  // namespace

std::string recordings_not_copied_text(std::size_t count, std::string_view first_failure) {
  return "녹음 " + std::to_string(count) + "개를 백업 폴더에 복사하지 못했습니다: " + std::string(first_failure);
}

Result<std::vector<BackupEntry>> list_auto_backups_in(const fs::path& folder) {
  auto found = find_auto_backups(folder);
  if (!found) return fail(found.error());
  std::vector<BackupEntry> entries;
  entries.reserve(found->size());
  for (auto& backup : *found) entries.push_back(std::move(backup.entry));
  return entries;
}

Result<std::vector<BackupEntry>> list_auto_backups(const std::optional<std::string>& dir) {
  auto folder = resolve_backup_dir(dir);
  if (!folder) return fail(folder.error());
  return list_auto_backups_in(*folder);
}

Result<std::size_t> prune_auto_backups(const std::optional<std::string>& dir) {
  auto folder = resolve_backup_dir(dir);
  if (!folder) return fail(folder.error());
  auto found = find_auto_backups(*folder);
  if (!found) return fail(found.error());
  std::size_t removed = 0;
  for (std::size_t i = k_kept_auto_backups; i < found->size(); ++i) {
    if (::unlink((*found)[i].path.c_str()) == 0) ++removed;
  }
  return removed;
}

Result<std::size_t> copy_recordings(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return std::size_t{0};
  std::size_t copied = 0;
  std::size_t failed = 0;
  std::string first_failure;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    fs::path name = it->path().filename();
    if (!is_recording_name(path_text(name))) continue;
    fs::create_directories(target, ec);
    if (ec) return fail("녹음 백업 폴더를 만들 수 없습니다: " + io_error_text(ec));
    if (has_entry(target / name)) continue;
    auto done = copy_file_durable(it->path(), target / name);
    if (done) {
      ++copied;
    } else if (failed++ == 0) {
      first_failure = path_text(name) + ": " + done.error();
    }
  }
  // The others are copied; the ones that failed are tried again next time.
  if (failed > 0) return fail(recordings_not_copied_text(failed, first_failure));
  return copied;
}

Result<std::size_t> sync_recordings(const std::optional<std::string>& dir) {
  auto folder = resolve_backup_dir(dir);
  if (!folder) return fail(folder.error());
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  return copy_recordings(*data / k_audio_folder, *folder / k_recordings_folder_name);
}

}  // namespace quarrow::backup
