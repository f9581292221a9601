/*
 * Sends commands to a real SqlFacility and turns its callback replies into values that a test can
 * compare. sql_call waits on a promise until the reply arrives; StudyDatabase issues its commands
 * through it under one URL, and run and rows also expect success. Tests load the database before
 * they query it. RawDatabase goes round the facility with plain SQLite, to prepare a file or to
 * look into it.
 */
#pragma once
// Calls the SQL facility directly and waits for its answer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <future>
#include <string>

#include "shell/sql_calls.h"
#include "support/temp_home.h"

namespace quarrow::testing {

// On failure `value` is null and `error` holds the text; on success `error` is empty.
struct CallAnswer {
  bool ok = false;
  Json value;
  std::string error;
};

inline CallAnswer sql_call(SqlFacility& sql, const std::string& command, const Json& args) {
  std::promise<CallAnswer> answer;
  // The callback holds a reference to the local promise, so this function must not return before
  // the callback has run; waiting on the future ensures that. A second reply would make set_value
  // throw.
  call_sql(sql, command, args, [&](CommandReply reply) {
    answer.set_value(reply.is_error() ? CallAnswer{false, nullptr, reply.error} : CallAnswer{true, Json::parse(reply.value_json()), {}});
  });
  return answer.get_future().get();
}

// A facility in a temporary home, with the study database loaded.
class StudyDatabase : public ::testing::Test {
 protected:
  static constexpr const char* k_url = "sqlite:vrno.db";

  Json load() {
    auto answer = sql_call(sql, "load", {{"db", k_url}});
    EXPECT_TRUE(answer.ok) << answer.error;
    return answer.value;
  }
  CallAnswer execute(const std::string& query, Json values = Json::array()) {
    return sql_call(sql, "execute", {{"db", k_url}, {"query", query}, {"values", values}});
  }
  CallAnswer select(const std::string& query, Json values = Json::array()) {
    return sql_call(sql, "select", {{"db", k_url}, {"query", query}, {"values", values}});
  }
  // Executes and expects success.
  Json run(const std::string& query, Json values = Json::array()) {
    auto answer = execute(query, values);
    EXPECT_TRUE(answer.ok) << query << ": " << answer.error;
    return answer.value;
  }
  Json rows(const std::string& query, Json values = Json::array()) {
    auto answer = select(query, values);
    EXPECT_TRUE(answer.ok) << query << ": " << answer.error;
    return answer.value;
  }
  // Takes the first member of the first row, so the query should select a single integer column
  // and must return a row.
  std::int64_t count(const std::string& query) { return rows(query)[0].begin()->get<std::int64_t>(); }
  std::filesystem::path database_path() const { return home.data_dir() / "vrno.db"; }

  // The home comes before the facility, so it is made first and removed last, after the facility
  // has been destroyed.
  TempHome home;
  SqlFacility sql;
};

// A raw connection for setting up files the facility then meets.
struct RawDatabase {
  // Makes the parent folder first, since SQLite creates a missing file but not a missing folder.
  explicit RawDatabase(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    sqlite3_open(path.c_str(), &db);
  }
  ~RawDatabase() { sqlite3_close_v2(db); }
  void exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
  }
  std::string text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    std::string value;
    // NULL and an empty result both give an empty string.
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
  }
  sqlite3* db = nullptr;
};

}  // namespace quarrow::testing
