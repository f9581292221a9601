#pragma once
// Fixtures for the backup tests: study-like databases in write-ahead-log mode
// with rows still in the log, hand-made zip files, and Python's zipfile module
// as an independent reader of the archives we write.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/migrate.h"
#include "db/migrations.h"
#include "platform/fs.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quarrow::testing {

namespace fs = std::filesystem;


// An open SQLite connection that the test closes by scope.
class Db {
 public:
  explicit Db(const fs::path& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
  }
  ~Db() { sqlite3_close_v2(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "?");
      sqlite3_free(error);
    }
  }
  // The first column of every row as text, or the error text as the only element.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return {sqlite3_errmsg(db_)};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      values.push_back(text ? text : "NULL");
    }
    if (rc != SQLITE_DONE) values = {sqlite3_errmsg(db_)};
    sqlite3_finalize(stmt);
    return values;
  }
  std::string scalar(const std::string& sql) {
    auto values = column(sql);
    return values.empty() ? "<no row>" : values.front();
  }
  sqlite3* raw() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Leaves the write-ahead log in place with its rows when the connection closes.
inline void keep_log_on_close(Db& db) {
  sqlite3_db_config(db.raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  db.exec("PRAGMA wal_autocheckpoint = 0");
}

// A database in write-ahead-log mode whose `learner_row` rows (numbered 1..rows) sit
// in the log, not yet checkpointed into the main file.
inline void make_wal_database(const fs::path& path, int rows, int payload_bytes = 64) {
  fs::create_directories(path.parent_path());
  Db db(path);
  db.exec("PRAGMA journal_mode = WAL");
  keep_log_on_close(db);
  db.exec("CREATE TABLE learner_row (id INTEGER PRIMARY KEY, body BLOB)");
  db.exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
          ") INSERT INTO learner_row SELECT i, randomblob(" + std::to_string(payload_bytes) + ") FROM n; COMMIT;");
}

// Gives the database the schema and bookkeeping of this program's study
// database, so that the restore check takes it for one.
inline void migrate_as_study_database(Db& db) {
  auto migrated = apply_migrations(db.raw(), database_migrations());
  if (!migrated) ADD_FAILURE() << "migrations: " << migrated.error();
}

// The bookkeeping table as the SQL facility keeps it, with the given rows.
inline void add_bookkeeping(Db& db, const std::vector<std::pair<int, int>>& version_success) {
  db.exec(
      "CREATE TABLE applied_migration (version BIGINT PRIMARY KEY, description TEXT NOT NULL, installed_on "
      "TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, checksum BLOB NOT NULL, "
      "execution_time BIGINT NOT NULL)");
  for (auto [version, success] : version_success) {
    db.exec("INSERT INTO applied_migration (version, description, success, checksum, execution_time) VALUES (" +
            std::to_string(version) + ", 'm', " + std::to_string(success) + ", zeroblob(48), 1)");
  }
}

// A snapshot as the page takes it, leaving the source's log as it was.
inline void vacuum_into(const fs::path& source, const fs::path& target) {
  Db db(source);
  keep_log_on_close(db);
  db.exec("VACUUM INTO '" + target.string() + "'");
}

inline std::string row_count(const fs::path& path) {
  Db db(path, SQLITE_OPEN_READONLY);
  return db.scalar("SELECT COUNT(*) FROM learner_row");
}

// Runs a program and returns its standard output; the exit status must be 0.
inline std::string run_program(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return "<pipe failed>";
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char chunk[4096];
  ssize_t n;
  while ((n = read(out[0], chunk, sizeof chunk)) > 0) output.append(chunk, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << " failed";
  return output;
}

// Every entry of a zip file as Python's zipfile module reads it:
// [{"name", "method" (0 stored, 8 deflated), "time" [y,m,d,h,mi,s], "size", "crc_ok", "data_hex"?}].
inline nlohmann::json read_zip_with_python(const fs::path& zip, bool with_data = false) {
  const char* script = R"(
import json, sys, zipfile
out = []
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        data = z.read(i)
        e = {"name": i.filename, "method": i.compress_type, "time": list(i.date_time), "size": len(data),
             "flag_bits": i.flag_bits, "extra": i.extra.hex()}
        if sys.argv[2] == "1": e["data"] = data.hex()
        out.append(e)
print(json.dumps(out))
)";
  return nlohmann::json::parse(run_program({"python3", "-c", script, zip.string(), with_data ? "1" : "0"}));
}

inline std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// One entry of a hand-made zip file (stored, no compression).
struct RawZipEntry {
  std::string name;
  std::string data;
  std::uint32_t declared_size = UINT32_MAX;  // UINT32_MAX: the real size
  bool symlink = false;
  bool wrong_crc = false;  // the recorded CRC-32 does not match the data
};

namespace detail {
inline void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}
inline std::uint32_t crc32_of(const std::string& data) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
}  // namespace detail

// A zip file written byte by byte, so that names and sizes can be anything.
inline void write_raw_zip(const fs::path& path, const std::vector<RawZipEntry>& entries) {
  using detail::put16;
  using detail::put32;
  std::string body, central;
  for (const auto& e : entries) {
    std::uint32_t offset = static_cast<std::uint32_t>(body.size());
    std::uint32_t crc = detail::crc32_of(e.data) ^ (e.wrong_crc ? 1u : 0u);
    std::uint32_t size = static_cast<std::uint32_t>(e.data.size());
    std::uint32_t declared = e.declared_size == UINT32_MAX ? size : e.declared_size;
    put32(body, 0x04034b50);
    put16(body, 10);
    put16(body, 0);
    put16(body, 0);
    put16(body, 0);
    put16(body, 0x21);
    put32(body, crc);
    put32(body, size);
    put32(body, declared);
    put16(body, static_cast<std::uint16_t>(e.name.size()));
    put16(body, 0);
    body += e.name;
    body += e.data;
    put32(central, 0x02014b50);
    put16(central, (3 << 8) | 20);  // made by Unix
    put16(central, 10);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, size);
    put32(central, declared);
    put16(central, static_cast<std::uint16_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, (e.symlink ? 0120777u : 0100644u) << 16);
    put32(central, offset);
    central += e.name;
  }
  std::string out = body + central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, static_cast<std::uint32_t>(body.size()));
  put16(out, 0);
  write_bytes(path, out);
}

// An archived audio name for a digit: "aud-" + 32 hex digits + extension.
inline std::string audio_name(char digit, const std::string& extension = "mp3") {
  return "aud-" + std::string(32, digit) + "." + extension;
}

// Files of a folder with their contents, for comparing folders.
inline std::map<std::string, std::string> folder_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files[it->path().filename().string()] = bytes_of(it->path());
  return files;
}

}  // namespace quarrow::testing
