#include "sets/csv_writer.h"

#include <string>

#include "platform/fs.h"

namespace quarrow {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Result<std::filesystem::path> csv_destination(std::string_view dest) {
  std::filesystem::path path(dest);
  // extension() is empty for a name whose only dot leads it (".csv").
  std::string extension = path.filename().extension().string();
  // A NUL would cut the name short where the system takes it.
  if (dest.find('\0') != std::string_view::npos || !path.is_absolute() || extension.empty() ||
      !equals_ignoring_ascii_case(extension.substr(1), "csv")) {
    return fail("CSV 파일의 전체 경로만 쓸 수 있습니다.");
  }
  return path;
}

Result<void> write_csv_file(const std::filesystem::path& dest, std::string_view text) {
  // Written after the byte-order mark, not copied behind it: an export can be megabytes.
  return write_file_atomic(dest, {std::string_view("\xEF\xBB\xBF"), text});
}

}  // namespace quarrow
