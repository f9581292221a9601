#pragma once
// The first 100 bytes of an SQLite database file and the size they record.
#include <array>
#include <cstdint>
#include <optional>

namespace quarrow::backup {

using DatabaseHeader = std::array<unsigned char, 100>;

// True when the header starts with SQLite's 16 bytes "SQLite format 3" and a zero byte.
bool has_sqlite_magic(const DatabaseHeader& header);

// The size of the database the header records: its page count times its page
// size. None when the bytes are no SQLite header, the page size is none that
// SQLite writes, or the page count is not valid by SQLite's own rule: the
// count counts only when it is not zero and the change counter equals the
// "version valid for" number. Every SQLite since 3.7.0 keeps the two equal;
// a file an older one changed last may hold a stale count, and its size is
// then told by its length alone, which a backup's entry can make anything.
std::optional<std::uint64_t> recorded_database_size(const DatabaseHeader& header);

}  // namespace quarrow::backup
