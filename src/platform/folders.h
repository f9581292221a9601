#pragma once
// The application folders. Roaming data (database, "raw", restore files, window
// state) lives in $XDG_DATA_HOME/com.quarrow.app; local data (web view data,
// temporary files) in $XDG_STATE_HOME/com.quarrow.app. Neither is created here.
#include <filesystem>

#include "platform/result.h"

namespace quarrow {

inline constexpr const char* k_app_identifier = "com.quarrow.app";

// Names inside the data folder, shared by the audio archive, the backup and
// the start-up swap of a staged restore.
inline constexpr const char* k_audio_folder = "raw";
inline constexpr const char* k_restore_marker = "restore-pending";
inline constexpr const char* k_restore_staging = "restore-staging";
// Staging folders no longer wanted, moved here to be removed in the background.
inline constexpr const char* k_restore_discarded = "restore-discarded";

// The data folder ("app_data_dir"): database, audio archive, restore files.
Result<std::filesystem::path> app_data_dir();
// The local folder: the web view's data and temporary files.
Result<std::filesystem::path> app_local_dir();
// The learner's Documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents.
Result<std::filesystem::path> documents_dir();
// The home folder: $HOME, else the password database.
Result<std::filesystem::path> home_dir();

}  // namespace quarrow
