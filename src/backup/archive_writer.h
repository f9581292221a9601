#pragma once
// The backup archive: one zip file with "manifest.json", "vrno.db" (a database
// snapshot) and "raw/<name>" for every file of the audio archive.
#include <filesystem>
#include <string>
#include <string_view>

#include "backup/backup_folder.h"
#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

// {"app":"lintaVARNO","version":…,"format":1}, compact.
std::string backup_manifest_text(std::string_view version);

// A working name for the archive beside `dest`, new for each write: its name
// without the last extension (cut short when the whole would be too long for
// the folder), 16 random hexadecimal digits and "zip.part".
fs::path new_part_path(const fs::path& dest);
// True when the name has the shape new_part_path gives.
bool is_archive_part_name(std::string_view name);

// Removes the working files that earlier, stopped writes of an archive with
// `dest`'s name left beside it: regular files with no other name, of the
// shape above for `dest`, that no write holds (platform/working_file.h), in
// this process or another. Links, folders, other names and the working files
// of other destinations stay.
void remove_archive_leftovers(const fs::path& dest);

// Text-like audio-folder files are deflated, audio is stored as it is.
bool is_deflated_audio_entry(std::string_view name);

inline constexpr std::string_view k_dest_in_data_folder_text =
    "학습 데이터가 있는 폴더에는 백업 파일을 저장할 수 없습니다. 다른 폴더를 골라 주십시오.";

// Refuses an archive destination that is in the data folder or resolves into
// it (the archive, or its part file beside it, would replace the study
// database, its side files or the audio archive), one that is a folder, and
// one whose path the system cannot resolve (a name too long, a path through a
// file…), each with its own text.
Result<void> check_archive_dest(const fs::path& dest, const fs::path& data_dir);

// Packs the snapshot and the audio folder into `dest` (by way of a new part
// file, which is flushed before it takes the final name), then deletes the
// snapshot. Abandoned part files of earlier writes to `dest` are removed first.
Result<BackupEntry> write_backup_zip(const fs::path& snapshot, const fs::path& dest, const fs::path& audio_folder,
                                     std::string_view version);

}  // namespace quarrow::backup
