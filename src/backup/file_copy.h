#pragma once
// Copies of plain files that never leave a partial file under a name that
// counts, and that stop between chunks when told to.
#include <filesystem>

#include "platform/program_end.h"
#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

// Copies `source` to a working file beside `target` (platform/working_file.h),
// flushes it and renames it into place. A crash leaves at most the working
// file, never a short `target`. It runs to its end, as a save does, also
// while the program ends.
Result<void> copy_file_durable(const fs::path& source, const fs::path& target);

// The same, for one of many files copied into one folder: the working file
// is named for `working_base` (a name whose abandoned working files a clean-up
// removes), and the folder is flushed by the caller, once for all of them.
Result<void> copy_file_flushed(const fs::path& source, const fs::path& target, const fs::path& working_base);

// Copies `source` into a new file `target` (an existing name is refused),
// without flushing it: for a folder that is made durable as a whole before
// anything relies on it. Stops between chunks once the program ends or
// `stop` says so; a copy that fails or stops removes what it wrote.
Result<void> copy_file_into(const fs::path& source, const fs::path& target, const StopCheck& stop = {});

// True when the folder holds an entry of that name (a dangling link counts).
bool has_entry(const fs::path& path);

}  // namespace quarrow::backup
