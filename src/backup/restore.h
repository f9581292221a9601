#pragma once
// Staged restore: a backup (archive or raw database file) is unpacked into
// "restore-staging" beside the live data and checked; a confirmed restore
// leaves the marker "restore-pending" for the swap at the next start.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

inline constexpr std::string_view k_not_this_app_text = "lintaVARNO 앱의 백업이 아닙니다.";
inline constexpr std::string_view k_no_study_data_text = "백업 안에 학습 데이터가 없습니다.";
inline constexpr std::string_view k_nothing_staged_text = "준비된 복원 데이터가 없습니다.";
inline constexpr std::string_view k_no_space_text = "디스크 공간이 부족해 백업을 풀 수 없습니다.";

// Where an archive entry goes inside the staging folder, or none when it is
// skipped: "vrno.db", or "raw/" and an archived audio name ("\" counts as "/").
std::optional<fs::path> staged_entry_target(std::string_view entry_name);

// Unpacks or copies `source` into a fresh `staging` folder; the staged database's path.
Result<fs::path> stage_restore(const fs::path& source, const fs::path& staging);

// restore_prepare: clears any marker, stages, checks the staged database
// (quick_check, bookkeeping rows) and repairs its migration checksums.
Result<fs::path> prepare_restore(const fs::path& data_dir, const fs::path& source);

// restore_commit: writes the marker and calls `restart`; when the restart
// cannot be started the marker is removed again and its error returned.
Result<void> commit_restore(const fs::path& data_dir, const std::function<Result<void>()>& restart);

// restore_cancel: removes the marker and the staging folder.
void cancel_restore(const fs::path& data_dir);

}  // namespace quarrow::backup
