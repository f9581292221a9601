#pragma once
// CSV files for spreadsheet programs: a UTF-8 byte-order mark, then the text.
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace quarrow {

// The destination must be an absolute path whose extension is "csv" in any case.
Result<std::filesystem::path> csv_destination(std::string_view dest);

// Errors are the system's own texts.
Result<void> write_csv_file(const std::filesystem::path& dest, std::string_view text);

}  // namespace quarrow
