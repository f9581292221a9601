#pragma once
// The second half of a staged restore, run at start before anything opens the
// database: the staged "restore-staging/vrno.db" replaces "vrno.db" in the data
// folder and the staged recordings join "raw". Every step can be cut short by
// a crash or a failure; the marker "restore-pending" stays until the swap is
// complete, so the next start simply runs it again. Only the copy the marker
// names is ever swapped in.
#include <filesystem>
#include <ostream>
#include <string>

namespace quarrow {

// What became of a committed restore at this start.
enum class SwapOutcome {
  NothingCommitted,
  Swapped,
  Dropped,  // the staging was not the copy the learner confirmed: discarded, the database kept
  Failed,   // cut short by a failure: marker and staging stay for the next start
};

// Told to the learner on the page when a confirmed restore was dropped.
inline constexpr const char* k_restore_dropped_text =
    "확인한 백업으로 복원하지 못했습니다. 학습 데이터는 복원하기 전 그대로입니다. 설정의 데이터 탭에서 다시 복원해 주십시오.";

// Completes a committed restore in `data_dir` when the marker is there and
// names the staged copy the learner confirmed; any other staging is dropped,
// and so is a staging folder without a marker.
// Each failure is one "restore failed: {e}" line on `errors`; nothing is thrown.
SwapOutcome finish_staged_restore(const std::filesystem::path& data_dir, const std::string& database_name,
                                  std::ostream& errors);

}  // namespace quarrow
