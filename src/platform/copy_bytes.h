#pragma once
// Copying files and the bytes of one open file into another, a chunk at a time.
#include <sys/types.h>

#include <filesystem>
#include <utility>

#include "platform/program_end.h"
#include "platform/result.h"
#include "platform/working_file.h"

namespace quarrow {

// Copies `size` bytes from the current offsets of `from` to `to`; a source
// that shrank meanwhile ends the copy early. Stops between chunks once `stop`
// (when given) says so, with k_program_ending_text. Errors are the learner's
// sentences (io_error_text).
Result<void> copy_bytes(int from, int to, off_t size, const StopCheck& stop = {});

// Opens the regular file `source` for reading; the descriptor (the caller's
// to close) and the file's size.
Result<std::pair<int, off_t>> open_for_copy(const std::filesystem::path& source);

// Copies the regular file `source` to a working file named for
// `working_base` (platform/working_file.h) and places it at `target`, which
// is whole or as it was at any moment. Runs to its end.
Result<void> copy_into_place(const std::filesystem::path& source, const std::filesystem::path& target,
                             const std::filesystem::path& working_base, WorkingFile::FolderFlush flush);

}  // namespace quarrow
