#pragma once
// The running program's own file, resolved once at start. After an update has
// renamed a new file over it, "/proc/self/exe" names the old, deleted file, so
// a restart starts the path resolved here.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace quarrow {

Result<std::filesystem::path> resolve_program_path();

// Starts `program` as a new process, given `argv0` and no other argument, and
// returns the read end of a pipe that the new program writes to (or closes)
// once its window shows its page (signal_restart_ready), so that the old
// window can stay on screen until then.
Result<int> start_restarted_program(const std::filesystem::path& program, const std::string& argv0);

// In a program started by start_restarted_program: keeps its pipe from the
// processes it starts (call first thing in main).
void keep_restart_pipe_private();
// Tells the program that started this one that the window is ready; nothing
// when this program was not started for a restart, or after the first call.
void signal_restart_ready();

}  // namespace quarrow
