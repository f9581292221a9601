#pragma once
// Data folders with a committed restore in them, for the start-up swap tests.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/fs.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quarrow::testing {

namespace fs = std::filesystem;


// A small database in rollback-journal mode whose table `who` names it.
inline void write_named_database(const fs::path& path, const std::string& name) {
  fs::create_directories(path.parent_path());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string sql = "CREATE TABLE who (name TEXT); INSERT INTO who VALUES ('" + name + "');";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The name the database at `path` carries, or the error SQLite gives.
inline std::string database_name(const fs::path& path) {
  sqlite3* db = nullptr;
  std::string name;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM who", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    else
      name = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return name;
}

// A data folder: "vrno.db" named "old", and optionally a committed restore.
class DataFolder {
 public:
  explicit DataFolder(fs::path dir) : dir_(std::move(dir)) {
    write_named_database(database(), "old");
    old_bytes_ = bytes_of(database());
  }
  fs::path database() const { return dir_ / "vrno.db"; }
  fs::path marker() const { return dir_ / "restore-pending"; }
  fs::path staging() const { return dir_ / "restore-staging"; }
  fs::path staged_database() const { return staging() / "vrno.db"; }
  fs::path raw() const { return dir_ / "raw"; }
  fs::path staged_raw() const { return staging() / "raw"; }
  const fs::path& dir() const { return dir_; }
  const std::string& old_bytes() const { return old_bytes_; }

  // A restore as this build commits it: the staged copy carries its
  // prepare's token, and the marker names the same token.
  void commit_restore() {
    write_named_database(staged_database(), "new");
    new_bytes_ = bytes_of(staged_database());
    write_bytes(prepared_mark(), k_token);
    write_bytes(marker(), k_token);
  }
  fs::path prepared_mark() const { return staging() / "prepared"; }
  static constexpr const char* k_token = "0123456789abcdef0123456789abcdef";
  const std::string& new_bytes() const { return new_bytes_; }
  void stage_recording(const std::string& name, const std::string& bytes) {
    write_bytes(staged_raw() / name, bytes);
    staged_[name] = bytes;
  }
  const std::map<std::string, std::string>& staged_recordings() const { return staged_; }

 private:
  fs::path dir_;
  std::string old_bytes_, new_bytes_;
  std::map<std::string, std::string> staged_;
};

}  // namespace quarrow::testing
