// Connections to database files from outside: none of the file's triggers,
// views or unsafe schema functions run, a deadline stops any statement, and
// the schema's triggers, views and virtual tables are found by the statement
// SQLite runs for each row.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/outside_database.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  // Records the failure without leaving the function, so the error text is still freed below;
  // sqlite3_free accepts null when there was no error.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
  sqlite3_free(error);
}

// The result code of running `sql`, and the first column of its last row.
std::pair<int, std::string> run(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  std::string value;
  // A statement that does not prepare skips the loop and keeps its code. One that steps to the end
  // has SQLITE_DONE turned into SQLITE_OK, so callers compare with a single success value.
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      value = text ? text : "";
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  // Drops the extended part of the code: 266, a read error, becomes 10, SQLITE_IOERR.
  return {rc & 0xff, value};
}

// The recursion has no limit and max() gives no row until it has seen them all, so the first step
// never returns by itself. Nothing but an interruption ends it.
const char* k_endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM c";

class OutsideDatabaseTest : public ::testing::Test {
 protected:
  void write(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    exec(db, sql);
    sqlite3_close(db);
  }
  TempHome home;
  // Depends on `home`, so it has to stay declared after it.
  std::filesystem::path path = home.root() / "outside.db";
};

TEST_F(OutsideDatabaseTest, NothingOfTheFilesOwnRuns) {
  // The trigger would leave a row in `log`, and the view would never finish if it were read; this
  // test sets no deadline that would end it.
  write(std::string("CREATE TABLE t (x); CREATE TABLE log (x);"
                    "CREATE TRIGGER own AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.x); END;"
                    "CREATE VIEW endless AS ") +
        k_endless + ";");
  auto opened = open_outside_database(path, SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(opened) << opened.error();
  sqlite3* db = opened->get();
  // The insert itself succeeds: the trigger is passed over, it does not block writes to its table.
  EXPECT_EQ(run(db, "INSERT INTO t VALUES (1)").first, SQLITE_OK);
  EXPECT_EQ(run(db, "SELECT COUNT(*) FROM log"), std::make_pair(SQLITE_OK, std::string("0"))) << "the trigger fired";
  EXPECT_EQ(run(db, "SELECT * FROM endless").first, SQLITE_ERROR) << "the view was read";
}

TEST_F(OutsideDatabaseTest, EveryStatementStopsAtTheDeadlineOrWhenToldToStop) {
  write("CREATE TABLE t (x)");
  // A fixed point in time, not an allowance for each statement, which is why the second run below
  // is past it from the start. The stop is handed over by address and declared first, so it
  // outlives the connection.
  const StatementStop deadline{steady_clock::now() + milliseconds(300), {}};
  auto opened = open_outside_database(path, SQLITE_OPEN_READONLY, &deadline);
  ASSERT_TRUE(opened) << opened.error();
  auto started = steady_clock::now();
  EXPECT_EQ(run(opened->get(), k_endless).first, SQLITE_INTERRUPT);
  // The wide margin over 300 ms leaves room for a slow machine and still fails if the statement
  // runs on.
  EXPECT_LT(steady_clock::now() - started, milliseconds(2000));
  EXPECT_EQ(run(opened->get(), k_endless).first, SQLITE_INTERRUPT) << "past the deadline, at once";

  // A stop asked for from another thread ends the statement that runs then.
  std::atomic<bool> stop{false};
  // With the latest possible time as its deadline, just the flag can end the statement.
  const StatementStop told{SteadyTime::max(), [&stop] { return stop.load(); }};
  auto stoppable = open_outside_database(path, SQLITE_OPEN_READONLY, &told);
  ASSERT_TRUE(stoppable) << stoppable.error();
  // Started after the last fatal check: leaving the test with a thread not yet joined would
  // terminate the process. The wait gives the statement time to be running when the flag is set.
  std::thread asker([&stop] {
    std::this_thread::sleep_for(milliseconds(200));
    stop = true;
  });
  started = steady_clock::now();
  EXPECT_EQ(run(stoppable->get(), k_endless).first, SQLITE_INTERRUPT);
  asker.join();
  EXPECT_LT(steady_clock::now() - started, milliseconds(2000));
}

TEST_F(OutsideDatabaseTest, TriggersViewsAndVirtualTablesAreFoundByTheirStatement) {
  // The first case has ordinary tables and indexes, among them the index that SQLite makes for
  // UNIQUE and stores without a statement. The last one hides the virtual table behind a comment
  // and gives it a root page of 2, where a virtual table has 0, so its statement has to give it
  // away.
  struct Case {
    std::string sql, found;  // found: empty when the schema holds none
  } cases[] = {
      {"CREATE TABLE t (x); CREATE UNIQUE INDEX i ON t (x); CREATE TABLE a (id INTEGER PRIMARY KEY AUTOINCREMENT, "
       "u UNIQUE)",
       ""},
      {"CREATE TABLE t (x); CREATE TRIGGER own AFTER INSERT ON t BEGIN SELECT 1; END", "trigger own"},
      {"CREATE VIEW v AS SELECT 1", "view v"},
      {"CREATE VIRTUAL TABLE words USING fts5(body)", "table words"},
      {"CREATE /* a note */ VIRTUAL TABLE words USING fts5(body); PRAGMA writable_schema = ON;"
       "UPDATE sqlite_master SET rootpage = 2 WHERE name = 'words'",
       "virtual words"},
  };
  for (const auto& c : cases) {
    // The cases reuse names such as `t` and `words`, so each needs a new file.
    std::filesystem::remove(path);
    write(c.sql);
    auto opened = open_outside_database(path, SQLITE_OPEN_READONLY);
    ASSERT_TRUE(opened) << opened.error();
    auto found = schema_code_object(opened->get());
    ASSERT_TRUE(found) << c.sql << ": " << found.error();
    EXPECT_EQ(found->value_or(""), c.found) << c.sql;
  }
}

}  // namespace
}  // namespace quarrow::testing
