#pragma once
// Writing and reading whole files in tests.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs.h"

namespace quarrow::testing {

// Writes `bytes` to `path`, creating its folders.
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file's bytes, or "<missing>" when it cannot be read.
inline std::string bytes_of(const std::filesystem::path& path) { return read_file(path).value_or("<missing>"); }

}  // namespace quarrow::testing
