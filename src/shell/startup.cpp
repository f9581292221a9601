#include "shell/startup.h"

#include <iostream>

#include "db/checksums.h"
#include "db/migrations.h"
#include "media/audio_archive.h"
#include "platform/folders.h"
#include "shell/restore_swap.h"

namespace quarrow {
namespace {

SwapReport complete_staged_restore(const std::string& database_name) {
  auto data_dir = app_data_dir();
  if (!data_dir) {
    std::cerr << "restore failed: " << data_dir.error() << "\n";
    return {SwapOutcome::Failed, std::nullopt};
  }
  return finish_staged_restore(*data_dir, database_name, std::cerr);
}

// Audio files whose writing a stop cut short; nothing is being stored yet.
void remove_stale_audio_files() {
  if (auto data_dir = app_data_dir()) remove_stale_audio_temp_files(*data_dir / k_audio_folder);
}

void repair_stored_checksums(const std::string& database_name) {
  MIGRATION_CHECKSUM_VARIANTS.set(build_migration_checksum_variants(database_migrations()));
  // The configuration folder is the data folder.
  auto config_dir = app_data_dir();
  if (!config_dir) return;
  if (auto repaired = repair_migration_checksums(*config_dir / database_name); !repaired)
    std::cerr << "could not repair the migration checksums: " << repaired.error() << "\n";
}

}  // namespace

// The repair runs right here on the main thread: it has to finish before the
// page's first query anyway, so handing it to a worker would only add a wait.
StartupReport setup_app() {
  StartupReport report;
  std::string database_name = database_file_name(k_study_database_url);
  report.notice = complete_staged_restore(database_name).notice;
  remove_stale_audio_files();
  repair_stored_checksums(database_name);
  // The window backdrop (backdrop_for_build) has nothing to call on this platform.
  return report;
}

std::optional<BackdropAttribute> backdrop_for_build(std::uint32_t build) {
  constexpr std::uint32_t k_system_backdrop_type = 38, k_main_window_backdrop = 2;
  constexpr std::uint32_t k_early_mica_switch = 1029;
  if (build >= 22523) return BackdropAttribute{k_system_backdrop_type, k_main_window_backdrop};
  if (build >= 22000) return BackdropAttribute{k_early_mica_switch, 1};
  return std::nullopt;
}

}  // namespace quarrow
