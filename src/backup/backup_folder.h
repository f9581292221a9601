#pragma once
// The backup folder: which folder backups go to, its default place in
// Documents, the writability probe and the records the backup commands return.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

inline constexpr std::string_view k_default_folder_name = "lintaVARNO 백업";
inline constexpr std::string_view k_older_default_folder_name = "QUARROW 백업";
inline constexpr std::string_view k_older_backups_folder_name = "backups";
inline constexpr std::string_view k_probe_file_name = ".quarrow-write-test";
inline constexpr std::string_view k_not_writable_text =
    "이 폴더에는 파일을 저장할 수 없습니다. 다른 폴더를 골라 주십시오.";

// One backup file as the page sees it.
struct BackupEntry {
  std::string name;
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t modified = 0;  // whole seconds since 1970-01-01 00:00:00 UTC
};

struct BackupLocation {
  std::string path;
  bool custom = false;
  bool fallback = false;
  std::string default_path;
};

OrderedJson to_json(const BackupEntry& entry);
OrderedJson to_json(const BackupLocation& location);

// The text with leading and trailing Unicode white space removed.
std::string trim_text(std::string_view text);

// True when both name the same folder, a trailing separator aside.
bool same_folder(const fs::path& a, const fs::path& b);

// True when `path`, its symbolic links and ".." resolved as far as it exists,
// is `folder` or lies inside it. A path that cannot be resolved counts as
// inside: the callers refuse to write there.
bool lies_within(const fs::path& path, const fs::path& folder);
// The same, but a `path` that cannot be resolved gives the system's error
// code instead (a name too long, a path through a file, a loop of links…). A
// `folder` that cannot be resolved still counts as holding `path`.
std::expected<bool, int> resolves_within(const fs::path& path, const fs::path& folder);

// True when a probe file can be written into the existing folder; the probe is removed again.
bool probe_writable(const fs::path& folder);

// Documents/"lintaVARNO 백업", created on demand, with older backups folded into it.
Result<fs::path> default_backup_dir();

// The chosen folder when it is given and writable, else the default folder.
Result<fs::path> resolve_backup_dir(const std::optional<std::string>& dir);

// The record of one file; none when it cannot be examined or is dated before 1970.
std::optional<BackupEntry> backup_entry_for(const fs::path& path);

Result<BackupLocation> backup_location(const std::optional<std::string>& dir);

// Creates the folder (a failure is ignored) and probes it.
Result<void> check_backup_dir(const std::string& path);

// The first of the OneDrive variables that names an existing folder.
std::optional<std::string> onedrive_dir();

}  // namespace quarrow::backup
