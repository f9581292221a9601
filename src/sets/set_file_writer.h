#pragma once
// Writing a set file in the layout the reader accepts: "manifest.json",
// "tests/1.json" ... (deflated), "media/<name>" (stored), all dated
// 1980-01-01 00:00:00. The file only appears under its name when complete.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace quarrow {

struct WriteRequest {
  std::string dest;                // full path of the set file
  Json manifest;                   // written pretty-printed as "manifest.json"
  std::vector<std::string> tests;  // set texts, written unchanged
  std::vector<std::string> media;  // archived audio names to pack from the archive
};

// Every member is required; a missing one or one of the wrong type throws the
// JSON reader's error, which the command layer turns into its argument text.
void from_json(const Json& json, WriteRequest& request);

// Returns the size of the written file (0 when it cannot be read back).
Result<std::uint64_t> write_set_file(const WriteRequest& request, const std::filesystem::path& archive_dir);

}  // namespace quarrow
