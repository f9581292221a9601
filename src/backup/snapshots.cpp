#include "backup/snapshots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "backup/file_copy.h"
#include "platform/folders.h"
#include "platform/fs.h"

namespace quarrow::backup {
namespace {

constexpr std::string_view k_audio_folder_name = "raw";

std::uint32_t big_endian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

bool has_hot_journal(const fs::path& database) {
  fs::path journal = database;
  journal += "-journal";
  struct stat st {};
  return ::stat(journal.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

bool is_auto_backup_name(std::string_view name) {
  if (!name.starts_with("auto-")) return false;
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "db";
}

bool is_snapshot_name_allowed(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.size() >= 3 && name.ends_with(".db");
}

bool is_recording_name(std::string_view name) { return name.starts_with("aud-") && name.ends_with(".wav"); }

bool is_whole_database(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<unsigned char, 100> header{};
  ssize_t got = ::pread(fd, header.data(), header.size(), 0);
  struct stat st {};
  bool stat_ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (got != static_cast<ssize_t>(header.size()) || !stat_ok) return false;
  if (std::memcmp(header.data(), "SQLite format 3\0", 16) != 0) return false;
  std::uint32_t page_size = big_endian(&header[16], 2);
  if (page_size == 1) page_size = 65536;
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) return false;
  std::uint32_t change_counter = big_endian(&header[24], 4);
  std::uint32_t page_count = big_endian(&header[28], 4);
  std::uint32_t valid_for = big_endian(&header[92], 4);
  if (page_count == 0 || change_counter != valid_for) return false;
  if (static_cast<std::uint64_t>(page_count) * page_size != static_cast<std::uint64_t>(st.st_size)) return false;
  return !has_hot_journal(path);
}

Result<fs::path> snapshot_path(std::string_view name, const std::optional<std::string>& dir) {
  if (!is_snapshot_name_allowed(name)) return fail(std::string(k_bad_snapshot_name_text));
  auto folder = resolve_backup_dir(dir);
  if (!folder) return folder;
  fs::path path = *folder / name;
  // "VACUUM INTO" needs an absent target, and a journal left by a killed
  // snapshot would be rolled back into the new file.
  fs::path journal = path;
  journal += "-journal";
  ::unlink(path.c_str());
  ::unlink(journal.c_str());
  return path;
}

namespace {

struct AutoBackup {
  fs::path path;
  BackupEntry entry;
};

// Sorted on the file names' bytes, so names that are not valid text still sort
// and are removed under their real names.
Result<std::vector<AutoBackup>> find_auto_backups(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(io_error_text(ec));
  std::vector<AutoBackup> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(io_error_text(ec));
    const fs::path& path = it->path();
    if (!is_auto_backup_name(path.filename().native())) continue;
    auto entry = backup_entry_for(path);
    if (!entry || !is_whole_database(path)) continue;
    found.push_back({path, std::move(*entry)});
  }
  if (ec) return fail(io_error_text(ec));
  std::sort(found.begin(), found.end(), [](const AutoBackup& a, const AutoBackup& b) {
    return a.path.filename().native() > b.path.filename().native();
  });
  return found;
}

}  // namespace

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
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    fs::path name = it->path().filename();
    if (!is_recording_name(path_text(name))) continue;
    fs::create_directories(target, ec);
    if (ec) return fail("녹음 백업 폴더를 만들 수 없습니다: " + io_error_text(ec));
    if (has_entry(target / name)) continue;
    if (copy_file_durable(it->path(), target / name)) ++copied;
  }
  return copied;
}

Result<std::size_t> sync_recordings(const std::optional<std::string>& dir) {
  auto folder = resolve_backup_dir(dir);
  if (!folder) return fail(folder.error());
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  return copy_recordings(*data / k_audio_folder_name, *folder / k_recordings_folder_name);
}

}  // namespace quarrow::backup
