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

// The archive's working name beside `dest`: its last extension becomes "zip.part".
fs::path part_path_for(const fs::path& dest);

// Text-like audio-folder files are deflated, audio is stored as it is.
bool is_deflated_audio_entry(std::string_view name);

// Packs the snapshot and the audio folder into `dest` (by way of the part
// file, which is flushed before it takes the final name), then deletes the snapshot.
Result<BackupEntry> write_backup_zip(const fs::path& snapshot, const fs::path& dest, const fs::path& audio_folder,
                                     std::string_view version);

}  // namespace quarrow::backup
