/*
 * Settles which folder backups go to and checks with the file system that it can be used. A chosen
 * folder is trimmed and then tested by writing a small file into it; when none is chosen or the
 * test fails, the default folder in Documents takes its place. Asking for the default is not a
 * plain lookup: it can rename an older default folder, create the new one and move older backups
 * into it. Nothing is remembered between calls, so an answer holds only for the moment it was
 * given.
 */
#include "backup/backup_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "backup/file_copy.h"
#include "platform/folders.h"
#include "platform/fs.h"

namespace quarrow::backup {
namespace {

// The Unicode White_Space characters other than ASCII, as UTF-8.
constexpr std::array<std::string_view, 19> k_wide_spaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

// Measures one white-space character in bytes; 0 ends the loop in trim_text. U+3000 takes three
// bytes in UTF-8, so all three go at once and no half character is left behind.
std::size_t leading_space_length(std::string_view text) {
  if (text.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(text.front());
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (auto space : k_wide_spaces)
    if (text.starts_with(space)) return space.size();
  return 0;
}

// Compares whole sequences, because a last byte alone proves nothing: the 0x80 that ends U+3000
// also ends other characters.
std::size_t trailing_space_length(std::string_view text) {
  if (text.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(text.back());
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (auto space : k_wide_spaces)
    if (text.ends_with(space)) return space.size();
  return 0;
}

// Turns "/a//" into "/a" but keeps a lone "/", which would otherwise become an empty path.
fs::path without_trailing_separator(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

// Older versions kept backups inside the data folder; they belong beside the new ones.
void fold_in_older_backups(const fs::path& older, const fs::path& target) {
  std::error_code ec;
  fs::directory_iterator it(older, ec);
  if (ec) return;
  for (const auto& entry : it) {
    fs::path destination = target / entry.path().filename();
    // A name already taken in the target is never overwritten; the older file stays where it is,
    // and so does its folder.
    if (has_entry(destination)) continue;
    // A rename cannot cross file systems, hence the copy below. The copied original is not deleted
    // here, and the next call skips it because its name is then taken.
    if (::rename(entry.path().c_str(), destination.c_str()) == 0) continue;
    (void)copy_file_durable(entry.path(), destination);
  }
  fs::remove(older, ec);  // only succeeds when it is empty now
}

}  // namespace

OrderedJson to_json(const BackupEntry& entry) {
  OrderedJson json = OrderedJson::object();
  json["name"] = entry.name;
  json["path"] = entry.path;
  json["bytes"] = entry.bytes;
  json["modified"] = entry.modified;
  return json;
}

OrderedJson to_json(const BackupLocation& location) {
  OrderedJson json = OrderedJson::object();
  json["path"] = location.path;
  json["custom"] = location.custom;
  json["fallback"] = location.fallback;
  json["defaultPath"] = location.default_path;
  return json;
}

std::string trim_text(std::string_view text) {
  while (std::size_t n = leading_space_length(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
  return std::string(text);
}

bool same_folder(const fs::path& a, const fs::path& b) {
  return without_trailing_separator(a) == without_trailing_separator(b);
}

std::expected<bool, int> resolves_within(const fs::path& path, const fs::path& folder) {
  std::error_code path_ec, folder_ec;
  fs::path resolved = without_trailing_separator(fs::weakly_canonical(path, path_ec));
  if (path_ec) return std::unexpected(path_ec.value());
  fs::path resolved_folder = without_trailing_separator(fs::weakly_canonical(folder, folder_ec));
  if (folder_ec) return true;
  // Compares path components, not characters: for the folder "/data/app", the path "/data/app2/x"
  // differs at "app2" and is outside, while "/data/app/x" uses up every component of the folder
  // and is inside.
  auto differ = std::mismatch(resolved_folder.begin(), resolved_folder.end(), resolved.begin(), resolved.end());
  return differ.first == resolved_folder.end();
}

bool lies_within(const fs::path& path, const fs::path& folder) { return resolves_within(path, folder).value_or(true); }

bool probe_writable(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  fs::path probe = folder / k_probe_file_name;
  // O_NOFOLLOW makes the open fail on a symbolic link with the probe's name, so O_TRUNC cannot
  // empty the file it points to.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  bool written = false;
  if (fd >= 0) {
    written = ::write(fd, "ok", 2) == 2;
    // The close comes first in the condition so that it also runs after a failed write; an error
    // it reports counts as not writable.
    written = (::close(fd) == 0) && written;
  }
  ::unlink(probe.c_str());
  return written;
}

Result<fs::path> default_backup_dir() {
  auto documents = documents_dir();
  if (!documents) return fail("unknown path");
  fs::path target = *documents / k_default_folder_name;
  fs::path older_default = *documents / k_older_default_folder_name;
  std::error_code ec;
  // Renames only while the new name is free. If the rename fails, the next step still creates the
  // new folder, and the older one keeps its files.
  if (fs::is_directory(older_default, ec) && !has_entry(target)) {
    ::rename(older_default.c_str(), target.c_str());
  }
  fs::create_directories(target, ec);
  if (ec) return fail("백업 폴더를 만들 수 없습니다: " + io_error_text(ec));
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  fold_in_older_backups(*data / k_older_backups_folder_name, target);
  return target;
}

Result<fs::path> resolve_backup_dir(const std::optional<std::string>& dir) {
  if (dir) {
    std::string chosen = trim_text(*dir);
    if (!chosen.empty() && probe_writable(chosen)) return fs::path(chosen);
  }
  return default_backup_dir();
}

std::optional<BackupEntry> backup_entry_for(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  fs::path name = path.filename();
  if (name.empty()) return std::nullopt;
  // A negative time would turn into a huge number in the unsigned field.
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return BackupEntry{path_text(name), path_text(path), static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::uint64_t>(st.st_mtim.tv_sec)};
}

Result<BackupLocation> backup_location(const std::optional<std::string>& dir) {
  std::optional<std::string> chosen;
  if (dir) {
    std::string trimmed = trim_text(*dir);
    if (!trimmed.empty()) chosen = std::move(trimmed);
  }
  BackupLocation location;
  if (chosen && probe_writable(*chosen)) {
    location.path = *chosen;
  } else {
    auto fallback = default_backup_dir();
    if (!fallback) return fail(fallback.error());
    location.path = path_text(*fallback);
    // Set only when a folder was asked for and could not be used. With "/mnt/usb" chosen but
    // missing, path is the default folder, fallback is true and custom is false; with nothing
    // chosen, both are false.
    location.fallback = chosen.has_value();
  }
  // Needed for a usable custom folder too, so a failing default folder fails the whole answer.
  auto default_dir = default_backup_dir();
  if (!default_dir) return fail(default_dir.error());
  location.default_path = path_text(*default_dir);
  location.custom = !location.fallback && !same_folder(location.path, *default_dir);
  return location;
}

Result<void> check_backup_dir(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (!probe_writable(path)) return fail(std::string(k_not_writable_text));
  return ok();
}

std::optional<std::string> onedrive_dir() {
  for (const char* variable : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
    const char* value = std::getenv(variable);
    // An empty variable is treated like an unset one, and the next is tried.
    if (!value || !*value) continue;
    std::error_code ec;
    if (fs::is_directory(value, ec)) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace quarrow::backup
