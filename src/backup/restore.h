#pragma once
// Staged restore: a backup (archive or raw database file) is unpacked into
// "restore-staging" beside the live data and checked; a confirmed restore
// leaves the marker "restore-pending" for the swap at the next start.
//
// An archive is unpacked only as far as it honestly holds: before anything is
// written it is refused when its database entry is not exactly as large as
// the database's own header records, or when its entries would not fit on
// the disk; each entry stops at its declared size. A raw database and the
// recordings beside it are counted against the free space the same way.
// What is staged is made durable at once, when all of it is written. The
// checks of the staged copy have a time limit of their own, from when they
// begin; unpacking and copying are bounded by what they write. All of it
// stops between chunks at a cancel or when the program is ending, and leaves
// no staging folder.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "backup/database_copy.h"
#include "platform/program_end.h"
#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

inline constexpr std::string_view k_not_this_app_text = "lintaVARNO 앱의 백업이 아닙니다.";
inline constexpr std::string_view k_no_study_data_text = "백업 안에 학습 데이터가 없습니다.";
inline constexpr std::string_view k_nothing_staged_text = "준비된 복원 데이터가 없습니다.";
inline constexpr std::string_view k_no_space_text = "디스크 공간이 부족해 백업을 풀 수 없습니다.";
inline constexpr std::string_view k_database_size_text =
    "백업 파일이 손상되었습니다: 학습 데이터베이스의 크기가 그 안에 기록된 크기와 맞지 않습니다.";
inline constexpr std::string_view k_foreign_backup_text = "다른 앱(또는 다른 버전)의 백업이라 복원할 수 없습니다.";
inline constexpr std::string_view k_newer_backup_text =
    "더 새로운 버전의 앱에서 만든 백업입니다. 앱을 먼저 업데이트해 주십시오.";
inline constexpr std::string_view k_does_not_open_text = "백업의 학습 데이터를 이 앱에서 열 수 없어 복원할 수 없습니다.";
inline constexpr std::string_view k_schema_code_text =
    "백업의 학습 데이터에 이 앱이 만들지 않는 트리거, 뷰 또는 가상 테이블이 들어 있어 복원할 수 없습니다.";
inline constexpr std::string_view k_own_schema_text =
    "백업의 학습 데이터 구조가 이 앱이 만드는 구조와 달라 복원할 수 없습니다.";
inline constexpr std::string_view k_counters_exhausted_text =
    "백업의 학습 데이터에 새 기록을 더할 번호가 남아 있지 않아 복원할 수 없습니다.";
inline constexpr std::string_view k_check_too_long_text =
    "백업의 학습 데이터를 확인하는 데 너무 오래 걸려 복원할 수 없습니다.";
// The checks of a staged copy stop this long after they began, and later for
// a large copy (database_time_limit), so that a prepare answers in bounded time.
inline constexpr std::chrono::seconds k_staged_check_time_limit = k_database_check_time;
inline constexpr std::string_view k_prepare_cancelled_text = "복원 준비를 취소했습니다.";
inline constexpr std::string_view k_restore_busy_text = "다른 복원 작업이 진행 중입니다. 끝난 뒤 다시 시도해 주십시오.";
inline constexpr std::string_view k_restore_committed_text = "복원을 마치려고 앱을 다시 시작하는 중입니다.";

// Where an archive entry goes inside the staging folder, or none when it is
// skipped: "vrno.db", or "raw/" and an archived audio name ("\" counts as "/").
std::optional<fs::path> staged_entry_target(std::string_view entry_name);

// Unpacks or copies `source` into a fresh `staging` folder and makes it
// durable; the staged database's path. A database source is copied through
// SQLite, with none of its triggers or views running, only once its schema is
// this program's own. Stops once the program ends or `stop` says so.
Result<fs::path> stage_restore(const fs::path& source, const fs::path& staging, const StopCheck& stop = {});

// The least time the checks of a staged copy get, and work to run once the
// copy is staged, before its checks begin (none but a test has any).
struct PrepareTiming {
  std::chrono::milliseconds check_time_limit = k_staged_check_time_limit;
  std::function<void()> after_staging;
};

// The restore commands of one process, one step at a time: a prepare, commit
// or cancel that arrives while another is running is refused, and once a
// commit has written its marker every later step is refused until the restart.
// Each successful prepare marks its staged copy with a token of its own; a
// commit needs the token of this process's last prepare and writes it into
// the marker, so the swap at start applies that copy and no other. A cancel
// that arrives while a prepare runs stops that prepare and waits a moment for it.
class RestoreSteps {
 public:
  explicit RestoreSteps(PrepareTiming timing = {});

  // restore_prepare: clears any marker, stages, checks the staged database
  // (no trigger, view or virtual table, the size of its bookkeeping values,
  // bookkeeping rows, the versions they record, a schema that is exactly the
  // one this program's migrations make for those versions, room for new rows
  // in every AUTOINCREMENT table, quick_check, where its migrations come
  // from), repairs its migration checksums, applies its pending migrations
  // and checks its bookkeeping as the next load will and its schema against
  // a fresh database's. A raw database source gets the checks before its
  // schema is run by the copy. Nothing of the copy's own runs, and the
  // statements of the checks stop at their time limit. A refused, cancelled
  // or stopped copy leaves no staging folder.
  Result<fs::path> prepare(const fs::path& data_dir, const fs::path& source);

  // restore_commit: writes the marker and calls `restart`; when the restart
  // cannot be started the marker is removed again and its error returned.
  Result<void> commit(const fs::path& data_dir, const std::function<Result<void>()>& restart);

  // restore_cancel: stops a prepare under way, then removes the marker and
  // moves the staging folder aside, to be removed in the background. A
  // prepare that does not stop at once is left to discard its copy itself.
  Result<void> cancel(const fs::path& data_dir);

 private:
  enum class State { Idle, Busy, Committed };
  class Step;
  Result<void> claim(std::unique_lock<std::mutex>& lock, bool preparing);
  Result<void> begin(bool preparing);
  void finish(State next);

  const PrepareTiming timing_;
  std::mutex mutex_;
  std::condition_variable step_ended_;
  State state_ = State::Idle;
  bool preparing_ = false;  // the running step is a prepare
  std::atomic<bool> cancel_requested_{false};
  // The token of the last prepare that succeeded in this process; empty when
  // none did or its copy has gone since. Touched only by the running step.
  std::string prepared_token_;
};

// What the swap at start is to do with the restore committed in `data_dir`.
enum class CommittedRestore {
  None,          // no marker
  Confirmed,     // the staged copy is the one the learner confirmed: swap it in
  AlreadyMoved,  // a swap cut short has moved the confirmed copy in already
  Unconfirmed,   // the staging is not what the marker names: drop it
};
CommittedRestore committed_restore(const fs::path& data_dir);

}  // namespace quarrow::backup
