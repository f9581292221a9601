#pragma once
// Writing and reading whole files in tests.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/fs.h"

namespace quarrow::testing {

// Writes `bytes` to `path`, creating its folders; throws when it cannot, so a
// fixture that was not written never passes for one that was.
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("could not write " + path.string());
}

// The file's bytes, or "<missing>" when it cannot be read.
inline std::string bytes_of(const std::filesystem::path& path) { return read_file(path).value_or("<missing>"); }

}  // namespace quarrow::testing
