#pragma once
// Writing and reading whole files in tests.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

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

// File names as long as a file system takes them, ending in `extension`
// (".zip", ".csv"…): 250 bytes of ASCII, 80 Korean syllables, and 255 bytes of
// three-byte characters after a two-byte lead, so that a name cut to fit
// falls inside a character unless it is cut with care.
inline std::vector<std::string> long_file_names(const std::string& extension) {
  auto repeated = [](const std::string& unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
  };
  const std::size_t syllables_to_255 = (255 - 2 - extension.size()) / 3;
  std::string longest = "ab" + repeated("각", syllables_to_255) + extension;
  longest.insert(0, 255 - longest.size(), 'c');
  return {std::string(250 - extension.size(), 'n') + extension, repeated("가", 80) + extension, longest};
}

}  // namespace quarrow::testing
