#include "db/checksums.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "db/untrusted_sql.h"

namespace quarrow {

SetOnceList<MigrationChecksumVariant> MIGRATION_CHECKSUM_VARIANTS;

Sha384 sha384(std::string_view bytes) {
  Sha384 digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha384(), nullptr);
  return digest;
}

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
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& entry : build_migration_checksums())
    list.push_back({{"version", entry.version}, {"checksum", entry.checksum}});
  return list.dump();
}

namespace {

// Owns a connection for the repair's duration.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { close_connection(db); }
  std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

Result<bool> has_bookkeeping_table(Connection& connection) {
  Statement count;
  const char* sql = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'applied_migration'";
  if (sqlite3_prepare_v2(connection.db, sql, -1, &count.stmt, nullptr) != SQLITE_OK) return fail(connection.error());
  if (sqlite3_step(count.stmt) != SQLITE_ROW) return fail(connection.error());
  return sqlite3_column_int64(count.stmt, 0) >= 1;
}

// Opens the file without creating it and tells whether it has the bookkeeping table.
Result<bool> open_with_bookkeeping(Connection& connection, const std::filesystem::path& path, int flags) {
  if (sqlite3_open_v2(path.c_str(), &connection.db, flags, nullptr) != SQLITE_OK) return fail(connection.error());
  sqlite3_busy_timeout(connection.db, 5000);
  if (auto hardened = harden_connection(connection.db); !hardened) return fail(hardened.error());
  return has_bookkeeping_table(connection);
}

Result<void> rewrite_variant(Connection& connection, sqlite3_stmt* update, const MigrationChecksumVariant& entry) {
  sqlite3_reset(update);
  sqlite3_bind_blob(update, 1, entry.shipped.data(), int(entry.shipped.size()), SQLITE_STATIC);
  sqlite3_bind_int64(update, 2, entry.version);
  sqlite3_bind_blob(update, 3, entry.variant.data(), int(entry.variant.size()), SQLITE_STATIC);
  if (sqlite3_step(update) != SQLITE_DONE) return fail(connection.error());
  return ok();
}

}  // namespace

MigrationOrigin classify_recorded_migrations(const std::vector<MigrationChecksum>& recorded) {
  const auto& shipped = build_migration_checksums();
  const std::int64_t newest = shipped.empty() ? 0 : shipped.back().version;
  auto is_newer = [&](const MigrationChecksum& row) { return row.version > newest; };
  auto is_shipped = [&](const MigrationChecksum& row) {
    return std::ranges::any_of(shipped, [&](const MigrationChecksum& entry) {
      return entry.version == row.version && entry.checksum == row.checksum;
    });
  };
  if (std::ranges::any_of(recorded, is_newer)) return MigrationOrigin::Newer;
  if (recorded.empty() || !std::ranges::all_of(recorded, is_shipped)) return MigrationOrigin::Foreign;
  return MigrationOrigin::Shipped;
}

Result<std::vector<MigrationChecksum>> read_recorded_migrations(const std::filesystem::path& path) {
  Connection connection;
  auto has_table = open_with_bookkeeping(connection, path, SQLITE_OPEN_READONLY);
  if (!has_table) return fail(has_table.error());
  std::vector<MigrationChecksum> rows;
  if (!*has_table) return rows;
  Statement select;
  const char* sql = "SELECT version, lower(hex(checksum)) FROM applied_migration ORDER BY version";
  if (sqlite3_prepare_v2(connection.db, sql, -1, &select.stmt, nullptr) != SQLITE_OK) return fail(connection.error());
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    auto checksum = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 1));
    rows.push_back({sqlite3_column_int64(select.stmt, 0), checksum ? checksum : ""});
  }
  if (rc != SQLITE_DONE) return fail(connection.error());
  return rows;
}

Result<void> repair_migration_checksums(const std::filesystem::path& path) {
  const auto& variants = MIGRATION_CHECKSUM_VARIANTS.get();
  std::error_code ec;
  if (variants.empty() || !std::filesystem::is_regular_file(path, ec)) return ok();

  Connection connection;
  auto has_table = open_with_bookkeeping(connection, path, SQLITE_OPEN_READWRITE);
  if (!has_table) return fail(has_table.error());
  if (!*has_table) return ok();

  Statement update;
  const char* sql = "UPDATE applied_migration SET checksum = ? WHERE version = ? AND checksum = ?";
  if (sqlite3_prepare_v2(connection.db, sql, -1, &update.stmt, nullptr) != SQLITE_OK) return fail(connection.error());
  for (const auto& entry : variants)
    if (auto done = rewrite_variant(connection, update.stmt, entry); !done) return done;
  return ok();
}

}  // namespace quarrow
