#include "backup/database_copy.h"

#include <sqlite3.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/disk_full.h"
#include "platform/fs.h"

namespace quarrow::backup {
namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Result<Connection> open_read_only(const fs::path& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) {
    return fail(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
  }
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
  return Statement(raw);
}

}  // namespace

void remove_with_journal(const fs::path& path) {
  fs::path journal = path;
  journal += "-journal";
  ::unlink(path.c_str());
  ::unlink(journal.c_str());
}

Result<void> copy_database_readonly(const fs::path& source, const fs::path& target) {
  auto db = open_read_only(source);
  if (!db) return fail(db.error());
  fs::path temp = unique_temp_sibling(target);
  Statement vacuum = prepare(db->get(), "VACUUM INTO ?1");
  if (!vacuum) return fail(sqlite3_errmsg(db->get()));
  std::string temp_text = temp.native();
  sqlite3_bind_text(vacuum.get(), 1, temp_text.c_str(), static_cast<int>(temp_text.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(vacuum.get());
  if (rc != SQLITE_DONE) {
    std::string error = sqlite3_extended_errcode(db->get()) == SQLITE_FULL ? kDiskFullText : sqlite3_errmsg(db->get());
    vacuum.reset();
    remove_with_journal(temp);
    return fail(std::move(error));
  }
  vacuum.reset();
  db->reset();
  auto placed = fsync_path(temp);
  if (placed) placed = rename_durable(temp, target);
  if (!placed) {
    remove_with_journal(temp);
    return fail(placed.error());
  }
  return {};
}

bool passes_quick_check(const fs::path& database) {
  auto db = open_read_only(database);
  if (!db) return false;
  Statement check = prepare(db->get(), "PRAGMA quick_check");
  if (!check) return false;
  bool all_ok = true;
  int rows = 0;
  int rc;
  while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
    ++rows;
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!text || std::string_view(text) != "ok") all_ok = false;
  }
  return rc == SQLITE_DONE && rows == 1 && all_ok;
}

bool bookkeeping_rows_succeeded(const fs::path& database) {
  auto db = open_read_only(database);
  if (!db) return false;
  Statement has_table = prepare(
      db->get(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'applied_migration'");
  if (!has_table || sqlite3_step(has_table.get()) != SQLITE_ROW) return false;
  if (sqlite3_column_int64(has_table.get(), 0) < 1) return true;
  Statement failed = prepare(db->get(), "SELECT COUNT(*) FROM applied_migration WHERE success IS NOT 1");
  if (!failed || sqlite3_step(failed.get()) != SQLITE_ROW) return false;
  return sqlite3_column_int64(failed.get(), 0) == 0;
}

}  // namespace quarrow::backup
