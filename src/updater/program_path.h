#pragma once
// The running program's own file, resolved once at start. After an update has
// renamed a new file over it, "/proc/self/exe" names the old, deleted file, so
// a restart runs the path resolved here.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace quarrow {

Result<std::filesystem::path> resolve_program_path();

// Replaces this process with `program`, given `argv0` and no other argument.
// Returns only when that failed.
Result<void> exec_program(const std::filesystem::path& program, const std::string& argv0);

}  // namespace quarrow
