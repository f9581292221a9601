/*
 * Works out from the start of a database file how long the file should be, and gives no answer
 * when the recorded numbers do not hold together.
 */
#include "backup/database_header.h"

#include <cstring>

namespace quarrow::backup {
namespace {

std::uint32_t big_endian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool has_sqlite_magic(const DatabaseHeader& header) { return std::memcmp(header.data(), "SQLite format 3\0", 16) == 0; }

std::optional<std::uint64_t> recorded_database_size(const DatabaseHeader& header) {
  if (!has_sqlite_magic(header)) return std::nullopt;
  std::uint32_t page_size = big_endian(&header[16], 2);
  // 65536 does not fit in two bytes, so the format stores it as 1.
  if (page_size == 1) page_size = 65536;
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) return std::nullopt;
  std::uint32_t change_counter = big_endian(&header[24], 4);
  std::uint32_t page_count = big_endian(&header[28], 4);
  std::uint32_t valid_for = big_endian(&header[92], 4);
  if (page_count == 0 || change_counter != valid_for) return std::nullopt;
  // Widened before multiplying: 1048576 pages of 4096 bytes are 4 GiB, which 32 bits would wrap to
  // 0.
  return static_cast<std::uint64_t>(page_count) * page_size;
}

}  // namespace quarrow::backup
