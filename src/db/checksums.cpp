/*
 * Hashes each migration text with SHA-384 and uses the digests in two ways: to judge where a
 * database's recorded migrations come from, and to rewrite records that hold the digest of the
 * same text with other line ends. The repair reads a process-wide variant list, so that list must
 * be set first; until then it changes nothing. The classifying functions need no such step, as
 * they compare against a list built on first use from the migrations themselves.
 */
#include "db/checksums.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "db/outside_database.h"

namespace quarrow {

SetOnceList<MigrationChecksumVariant> MIGRATION_CHECKSUM_VARIANTS;

Sha384 sha384(std::string_view bytes) {
  Sha384 digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha384(), nullptr);
  return digest;
}

// High half of the byte first: 0x3a gives "3a". Lower case matters, as these texts are compared
// with the lower(hex(…)) read from the database.
std::string to_hex(const Sha384& digest) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (auto byte : digest) {
    out.push_back(k_digits[byte >> 4]);
    out.push_back(k_digits[byte & 0x0f]);
  }
  return out;
}

std::vector<MigrationChecksumVariant> build_migration_checksum_variants(const std::vector<Migration>& migrations) {
  std::vector<MigrationChecksumVariant> variants;
  variants.reserve(migrations.size());
  for (const auto& migration : migrations) {
    const std::string& text = migration.sql;
    std::string lf = to_lf(text);
    // One CRLF anywhere makes the text count as CRLF. So "a\r\nb" gets the digest of "a\nb" as its
    // variant, and "a\nb" that of "a\r\nb".
    bool shipped_is_crlf = text.find("\r\n") != std::string::npos;
    Sha384 variant = shipped_is_crlf ? sha384(lf) : sha384(to_crlf(lf));
    variants.push_back({sha384(text), variant, migration.version});
  }
  return variants;
}

const std::vector<MigrationChecksum>& build_migration_checksums() {
  static const std::vector<MigrationChecksum> checksums = [] {
    std::vector<MigrationChecksum> list;
    for (const auto& migration : database_migrations())
      list.push_back({migration.version, to_hex(sha384(migration.sql))});
    return list;
  }();
  return checksums;
}

std::string migration_checksums_json() {
  // The ordered type keeps "version" ahead of "checksum"; the plain json type would sort the keys.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& entry : build_migration_checksums())
    list.push_back({{"version", entry.version}, {"checksum", entry.checksum}});
  return list.dump();
}

namespace {

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  // Finalizing a null statement does nothing, so a return after a failed prepare is fine too.
  ~Statement() { sqlite3_finalize(stmt); }
};

Result<bool> has_bookkeeping_table(sqlite3* db) {
  Statement count;
  const char* sql = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'applied_migration'";
  if (sqlite3_prepare_v2(db, sql, -1, &count.stmt, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
  if (sqlite3_step(count.stmt) != SQLITE_ROW) return fail(sqlite3_errmsg(db));
  return sqlite3_column_int64(count.stmt, 0) >= 1;
}

Result<void> rewrite_variant(sqlite3* db, sqlite3_stmt* update, const MigrationChecksumVariant& entry) {
  // A statement that has been stepped takes new bindings only after a reset.
  sqlite3_reset(update);
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so the entry must stay in place
  // until the step is done.
  sqlite3_bind_blob(update, 1, entry.shipped.data(), int(entry.shipped.size()), SQLITE_STATIC);
  sqlite3_bind_int64(update, 2, entry.version);
  sqlite3_bind_blob(update, 3, entry.variant.data(), int(entry.variant.size()), SQLITE_STATIC);
  // An update that matches no row also ends in SQLITE_DONE, so a database already holding the
  // shipped checksum passes.
  if (sqlite3_step(update) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
  return ok();
}

}  // namespace

MigrationOrigin classify_recorded_versions(const std::vector<std::int64_t>& versions) {
  const auto& shipped = build_migration_checksums();
  // Taking the last entry as the newest relies on the migrations being listed in ascending version
  // order.
  const std::int64_t newest = shipped.empty() ? 0 : shipped.back().version;
  auto is_shipped = [&](std::int64_t version) {
    return std::ranges::any_of(shipped, [&](const MigrationChecksum& entry) { return entry.version == version; });
  };
  // Tested before the foreign case: with 1 to 3 shipped, {1, 4} is Newer although 4 is not
  // shipped.
  if (std::ranges::any_of(versions, [&](std::int64_t version) { return version > newest; })) return MigrationOrigin::Newer;
  // all_of is true for an empty list, hence the separate test. A recorded list that lacks some
  // shipped versions still counts as Shipped.
  if (versions.empty() || !std::ranges::all_of(versions, is_shipped)) return MigrationOrigin::Foreign;
  return MigrationOrigin::Shipped;
}

MigrationOrigin classify_recorded_migrations(const std::vector<MigrationChecksum>& recorded) {
  std::vector<std::int64_t> versions;
  for (const auto& row : recorded) versions.push_back(row.version);
  if (auto by_version = classify_recorded_versions(versions); by_version != MigrationOrigin::Shipped) return by_version;
  const auto& shipped = build_migration_checksums();
  auto has_shipped_checksum = [&](const MigrationChecksum& row) {
    return std::ranges::any_of(shipped, [&](const MigrationChecksum& entry) {
      return entry.version == row.version && entry.checksum == row.checksum;
    });
  };
  return std::ranges::all_of(recorded, has_shipped_checksum) ? MigrationOrigin::Shipped : MigrationOrigin::Foreign;
}

Result<std::vector<MigrationChecksum>> read_recorded_migrations(sqlite3* db) {
  auto has_table = has_bookkeeping_table(db);
  if (!has_table) return fail(has_table.error());
  std::vector<MigrationChecksum> rows;
  if (!*has_table) return rows;
  Statement select;
  const char* sql = "SELECT version, lower(hex(checksum)) FROM applied_migration ORDER BY version";
  if (sqlite3_prepare_v2(db, sql, -1, &select.stmt, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    auto checksum = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 1));
    rows.push_back({sqlite3_column_int64(select.stmt, 0), checksum ? checksum : ""});
  }
  // The loop also ends on an error, and the rows read so far must not pass for the full list.
  if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
  return rows;
}

Result<void> repair_migration_checksums(sqlite3* db) {
  const auto& variants = MIGRATION_CHECKSUM_VARIANTS.get();
  if (variants.empty()) return ok();
  auto has_table = has_bookkeeping_table(db);
  if (!has_table) return fail(has_table.error());
  if (!*has_table) return ok();

  Statement update;
  // Matching the old checksum as well leaves any unknown checksum untouched and makes a second run
  // harmless.
  const char* sql = "UPDATE applied_migration SET checksum = ? WHERE version = ? AND checksum = ?";
  if (sqlite3_prepare_v2(db, sql, -1, &update.stmt, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
  for (const auto& entry : variants)
    if (auto done = rewrite_variant(db, update.stmt, entry); !done) return done;
  return ok();
}

Result<void> repair_migration_checksums(const std::filesystem::path& path) {
  std::error_code ec;
  if (MIGRATION_CHECKSUM_VARIANTS.get().empty() || !std::filesystem::is_regular_file(path, ec)) return ok();
  // The file may have come in from a backup at this start: nothing of its own runs.
  auto connection = open_outside_database(path, SQLITE_OPEN_READWRITE);
  if (!connection) return fail(connection.error());
  return repair_migration_checksums(connection->get());
}

}  // namespace quarrow
