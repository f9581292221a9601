#pragma once
// The second half of a staged restore, run at start before anything opens the
// database: the staged "restore-staging/vrno.db" replaces "vrno.db" in the data
// folder and the staged recordings join "raw". A swap cut short by a crash
// leaves the marker "restore-pending", so the next start runs it again; a swap
// that fails is given up at once, aloud: the data is put back as it was, the
// marker goes, and no later start applies that copy over work done since.
// Only the copy the marker names is ever swapped in.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace quarrow {

// What became of a committed restore at this start.
enum class SwapOutcome {
  NothingCommitted,
  Swapped,
  Dropped,   // the staging was not the copy the learner confirmed: discarded, the database kept
  GivenUp,   // a step failed: the data is as before the restore, the marker is gone
  Failed,    // the data folder is out of reach: nothing was done
};

struct SwapReport {
  SwapOutcome outcome = SwapOutcome::NothingCommitted;
  // What the page tells the learner at this start; none when all went as asked.
  std::optional<std::string> notice;
};

// Told to the learner on the page when a confirmed restore was dropped.
inline constexpr const char* k_restore_dropped_text =
    "확인한 백업으로 복원하지 못했습니다. 학습 데이터는 복원하기 전 그대로입니다. 설정의 데이터 탭에서 다시 복원해 주십시오.";

// Told when the swap was given up: the cause, in the learner's words, goes between.
inline constexpr const char* k_restore_given_up_prefix = "확인한 백업으로 복원하지 못했습니다: ";
inline constexpr const char* k_restore_given_up_suffix =
    " 학습 데이터는 복원하기 전 그대로입니다. 원인을 해결한 뒤 설정의 데이터 탭에서 다시 복원해 주십시오.";

// Completes a committed restore in `data_dir` when the marker is there and
// names the staged copy the learner confirmed; any other staging is dropped,
// and so is a staging folder without a marker (moved aside and removed in the
// background, as are staging folders earlier runs left to remove).
// Each failure is one "restore failed: {e}" line on `errors`; nothing is thrown.
SwapReport finish_staged_restore(const std::filesystem::path& data_dir, const std::string& database_name,
                                 std::ostream& errors);

}  // namespace quarrow
