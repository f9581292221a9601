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
inline constexpr std::string_view k_snapshot_not_whole_text = "데이터베이스 사본을 만들지 못했습니다.";
inline constexpr std::string_view k_snapshot_write_failed_text = "백업 파일을 쓰지 못했습니다: ";

// The names this program gives its snapshots: "auto-{date}.db",
// "manual-{stamp}.db" and "before-restore-{stamp}.db", {date} written
// YYYY-MM-DD and {stamp} YYYY-MM-DD_HHMMSS as the page writes them. The
// backup folder may be one the learner shares (Documents), so a look-alike
// such as "auto-notes.db" is theirs: never listed, replaced or removed.
bool is_program_snapshot_name(std::string_view name);
bool is_auto_backup_name(std::string_view name);
bool is_manual_snapshot_name(std::string_view name);

// A recording of the audio archive: "aud-", 32 hex digits, ".wav".
bool is_recording_name(std::string_view name);

// True when the file holds a whole database: the header's page count matches
// the file size and no rollback journal of an unfinished write lies beside it.
// "VACUUM INTO" writes its target in place, so a killed snapshot fails this test.
bool is_whole_database(const fs::path& path);

// A snapshot takes its name only when whole: "VACUUM INTO" writes it to a
// temporary file "<name>.<16 hex digits>.part" in the backup folder, and
// commit_snapshot flushes that and renames it over the final name, so an
// older snapshot of the name stays until the new one replaces it. Only the
// temporary paths snapshot_path handed out in this process are committed or
// discarded, each once: a path from anywhere else names somebody's file.

// The temporary path a snapshot of that name is written to (absent, as
// "VACUUM INTO" needs it). Only a program snapshot name is taken, and never
// for a folder that is the data folder or lies in it.
Result<fs::path> snapshot_path(std::string_view name, const std::optional<std::string>& dir);

// The final name of a snapshot's temporary file name, or none when it is not one.
std::optional<std::string> snapshot_final_name(std::string_view temp_name);

// Flushes the written temporary snapshot and renames it to its final name;
// the final path. A temporary file that fails (not whole, not flushed, not
// renamed) is removed with its journal; a path not handed out, or one that is
// no plain file, is refused and left as it is.
Result<fs::path> commit_snapshot(const fs::path& temp_path);

// Removes the temporary file of a snapshot that failed, and its journal.
Result<void> discard_snapshot(const fs::path& temp_path);

// Refuses, before anything is written, a snapshot to pack and delete that is
// not a "manual-{stamp}.db" of the backup folder or that is a symbolic link.
Result<void> check_archive_snapshot(const fs::path& snapshot, const std::optional<std::string>& dir);

// Removes what interrupted snapshots and copies left in the backup folder:
// temporary snapshots of the program's snapshot names (and their journals),
// the "manual-{stamp}.db" snapshots of archive saves that did not finish and,
// in "녹음", the temporary files of recordings being copied. Only regular
// files with no second name go, and none that a write still holds
// (platform/working_file.h), such as a copy another process is making. Any
// other file stays. Run once at start; the count removed.
Result<std::size_t> remove_unfinished_snapshots(const std::optional<std::string>& dir);

// The whole automatic backups of the folder, newest (greatest name) first.
Result<std::vector<BackupEntry>> list_auto_backups_in(const fs::path& folder);
Result<std::vector<BackupEntry>> list_auto_backups(const std::optional<std::string>& dir);

// Removes every automatic backup after the newest seven; the count removed.
Result<std::size_t> prune_auto_backups(const std::optional<std::string>& dir);

// Copies each recording of `source` that `target` lacks; the count copied. A
// recording that cannot be copied stays missing there, to be tried again by
// the next copy; once the others are copied the copy fails with
// recordings_not_copied_text.
Result<std::size_t> copy_recordings(const fs::path& source, const fs::path& target);

// "녹음 {count}개를 백업 폴더에 복사하지 못했습니다: {first_failure}".
std::string recordings_not_copied_text(std::size_t count, std::string_view first_failure);

// The audio archive's recordings into the backup folder's "녹음".
Result<std::size_t> sync_recordings(const std::optional<std::string>& dir);

}  // namespace quarrow::backup
