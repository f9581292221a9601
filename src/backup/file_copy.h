#pragma once
// Copies that never leave a partial file under the final name.
#include <filesystem>

#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

// Copies `source` to a working file beside `target` (platform/working_file.h),
// flushes it and renames it into place. A crash leaves at most the working
// file, never a short `target`.
Result<void> copy_file_durable(const fs::path& source, const fs::path& target);

// True when the folder holds an entry of that name (a dangling link counts).
bool has_entry(const fs::path& path);

// Removes a folder with everything in it; failures are ignored.
void remove_tree_quietly(const fs::path& path);

}  // namespace quarrow::backup
