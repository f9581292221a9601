#pragma once
// Database snapshots in the backup folder ("auto-…", "manual-…",
// "before-restore-…") and the copy of the learner's recordings beside them.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_folder.h"
#include "platform/result.h"

namespace quarrow::backup {

inline constexpr std::size_t k_kept_auto_backups = 7;
inline constexpr std::string_view k_recordings_folder_name = "녹음";
inline constexpr std::string_view k_bad_snapshot_name_text = "잘못된 백업 이름입니다.";

// "auto-" and an extension (after the last dot) of exactly "db".
bool is_auto_backup_name(std::string_view name);

// No path separator, at least three bytes, ending ".db".
bool is_snapshot_name_allowed(std::string_view name);

// A recording of the audio archive: "aud-" … ".wav".
bool is_recording_name(std::string_view name);

// True when the file holds a whole database: the header's page count matches
// the file size and no rollback journal of an unfinished write lies beside it.
// "VACUUM INTO" writes its target in place, so a killed snapshot fails this test.
bool is_whole_database(const fs::path& path);

// The path a snapshot of that name is written to; an older file (and its
// journal) of that name is removed first.
Result<fs::path> snapshot_path(std::string_view name, const std::optional<std::string>& dir);

// The whole automatic backups of the folder, newest (greatest name) first.
Result<std::vector<BackupEntry>> list_auto_backups_in(const fs::path& folder);
Result<std::vector<BackupEntry>> list_auto_backups(const std::optional<std::string>& dir);

// Removes every automatic backup after the newest seven; the count removed.
Result<std::size_t> prune_auto_backups(const std::optional<std::string>& dir);

// Copies each recording of `source` that `target` lacks; the count copied.
// `is_wanted` picks the recordings by name.
Result<std::size_t> copy_recordings(const fs::path& source, const fs::path& target,
                                    bool (*is_wanted)(std::string_view) = is_recording_name);

// The audio archive's recordings into the backup folder's "녹음".
Result<std::size_t> sync_recordings(const std::optional<std::string>& dir);

}  // namespace quarrow::backup
