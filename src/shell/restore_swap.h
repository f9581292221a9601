#pragma once
// The second half of a staged restore, run at start before anything opens the
// database: the staged "restore-staging/vrno.db" replaces "vrno.db" in the data
// folder and the staged recordings join "raw". Every step can be cut short by
// a crash or a failure; the marker "restore-pending" stays until the swap is
// complete, so the next start simply runs it again.
#include <filesystem>
#include <ostream>

namespace quarrow {

// Completes a committed restore in `data_dir` when the marker is there. Each
// failure is one "restore failed: {e}" line on `errors`; nothing is thrown.
void finish_staged_restore(const std::filesystem::path& data_dir, const std::string& database_name,
                           std::ostream& errors);

}  // namespace quarrow
