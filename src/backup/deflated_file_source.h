#pragma once
// A zip entry source that deflates a file itself, with zlib's own defaults
// (level 6, memory level 8). The zip library would deflate with its largest
// memory level, a fifth slower at the same level, and the database snapshot
// is the one large entry that is deflated.
#include <zip.h>

#include <filesystem>

namespace quarrow::backup {

// The source for zip_file_add, or null with the archive's error set.
zip_source_t* deflated_file_source(zip_t* archive, const std::filesystem::path& path);

}  // namespace quarrow::backup
