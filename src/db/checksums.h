#pragma once
// Migration checksums: SHA-384 of each migration text as shipped (CRLF) and of
// its LF variant, and the repair that rewrites recorded LF-variant checksums
// in an existing database to the shipped ones before anything opens it.
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/migrations.h"
#include "platform/result.h"

namespace quarrow {

using Sha384 = std::array<std::uint8_t, 48>;

Sha384 sha384(std::string_view bytes);
std::string to_hex(const Sha384& digest);

struct MigrationChecksumVariant {
  Sha384 shipped;  // of the text as in the list
  Sha384 variant;  // of the same text with the other line ends
  std::int64_t version = 0;
};

struct MigrationChecksum {
  std::int64_t version = 0;
  std::string checksum;  // 96 lower-case hex digits
};

// A process-wide list that is set at most once and read afterwards.
template <class T>
class SetOnceList {
 public:
  // Returns false, dropping `values`, when the list was already set.
  bool set(std::vector<T> values) {
    bool stored = false;
    std::call_once(once_, [&] {
      values_ = std::move(values);
      ready_.store(true, std::memory_order_release);
      stored = true;
    });
    return stored;
  }
  // Empty until set.
  const std::vector<T>& get() const {
    static const std::vector<T> none;
    return ready_.load(std::memory_order_acquire) ? values_ : none;
  }

 private:
  std::once_flag once_;
  std::atomic<bool> ready_{false};
  std::vector<T> values_;
};

// Set by the start-up routine before the first repair.
extern SetOnceList<MigrationChecksumVariant> MIGRATION_CHECKSUM_VARIANTS;

std::vector<MigrationChecksumVariant> build_migration_checksum_variants(const std::vector<Migration>& migrations);

// Shipped checksums in version order, computed on first use.
const std::vector<MigrationChecksum>& build_migration_checksums();

// The reply of `migration_checksums`: [{"version":1,"checksum":"…"},…], compact.
std::string migration_checksums_json();

// Where a database's recorded migrations say it comes from: this program
// (every recorded version shipped, with the shipped checksum), a newer one
// (a version above the newest shipped), or anything else (no rows at all, or
// a version or checksum this program does not ship).
enum class MigrationOrigin { Shipped, Newer, Foreign };
MigrationOrigin classify_recorded_migrations(const std::vector<MigrationChecksum>& recorded);
// The same judged by the recorded versions alone, whatever their checksums.
MigrationOrigin classify_recorded_versions(const std::vector<std::int64_t>& versions);

// The rows of `applied_migration` in version order, each checksum as lower-case
// hex; no rows when the database has no such table.
Result<std::vector<MigrationChecksum>> read_recorded_migrations(sqlite3* db);

// Rewrites recorded LF-variant checksums to the shipped ones. A path that is
// not an existing file, or a database without `applied_migration`, is left
// alone; the file is opened as one from outside (its triggers and views off).
Result<void> repair_migration_checksums(const std::filesystem::path& path);
// The same on an open connection.
Result<void> repair_migration_checksums(sqlite3* db);

}  // namespace quarrow
