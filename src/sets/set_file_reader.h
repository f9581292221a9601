#pragma once
// Reading a set file: every entry is checked against the layout and its
// bounds, audio goes into the audio archive under its verified content name,
// and the manifest and set texts go to the page unparsed.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"
#include "sets/set_file_layout.h"

namespace quarrow {

struct SetFileContents {
  Json manifest;                   // an object whose "format" is 1 to 5
  std::vector<std::string> tests;  // set texts, by set number
  std::vector<std::string> media;  // archived audio names, in archive order
};

Json to_json(const SetFileContents& contents);

// Reads the set file at `path`, storing its audio in `archive_dir`. Audio
// stored before a later entry fails stays: it is valid content-named audio.
Result<SetFileContents> read_set_file(const std::filesystem::path& path, const std::filesystem::path& archive_dir,
                                      const SetFileLimits& limits = {});

}  // namespace quarrow
