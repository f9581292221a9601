// sql|execute_batch: one transaction for several statements, ids of earlier
// statements used by later ones, and what is refused before anything runs.
#include <gtest/gtest.h>

#include <limits>

#include "db/sqlite_error.h"
#include "facility_fixture.h"
#include "platform/disk_full.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

// nlohmann::json reads a braced list of pairs that begin with a string as an object, so this gives
// {"query": ..., "values": [...]}, the shape execute_batch takes for one statement. Without values
// it sends an empty list, not a missing key.
Json statement(const std::string& query, Json values = Json::array()) {
  return {{"query", query}, {"values", std::move(values)}};
}

// Goes into a values list where an id would stand: ref(0) is {"lastInsertIdOf": 0}, the id
// inserted by the statement at position 0. The position is a Json and not an integer so that the
// malformed cases can pass a string, a null or a float through the same helper.
Json ref(Json k) { return {{"lastInsertIdOf", std::move(k)}}; }

class BatchTest : public StudyDatabase {
 protected:
  void SetUp() override {
    load();
    // The two tests take ids 1 and 2, which the literal test ids in the cases below rely on. No
    // row gets id 99, so a link to it breaks the foreign key.
    run("INSERT INTO test (title, kind) VALUES ('a', 'reading'), ('b', 'listening')");
  }
  CallAnswer batch(Json statements) {
    return sql_call(sql, "execute_batch", {{"db", k_url}, {"statements", std::move(statements)}});
  }
  // Adds the rows of both tables, so one comparison with 0 shows that neither an exam nor a link
  // to it stayed behind.
  std::int64_t exams() { return count("SELECT COUNT(*) FROM exam") + count("SELECT COUNT(*) FROM exam_test"); }
};

TEST_F(BatchTest, StoresEveryStatementAndLetsLaterOnesUseEarlierIds) {
  // Positions count from 0 in list order. Both exam_test rows take the exam's id from statement 0;
  // passage (5) feeds question_group (6), which feeds question (7); the response joins the attempt
  // of statement 4 with that question. A statement added or moved here shifts the positions that
  // the later references name.
  auto answer = batch(Json::array({
      statement("INSERT INTO exam (title, band) VALUES ($1, $2)", Json::array({"Mock", 4.5})),
      statement("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, 1, 0, 'reading')", Json::array({ref(0)})),
      statement("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, $2, 1, 'listening')", Json::array({ref(0), 2})),
      statement("UPDATE test SET title = 'renamed' WHERE id = $1", Json::array({1})),
      // A chain: the attempt's id feeds its response.
      statement("INSERT INTO attempt (test_id, duration_sec) VALUES (1, 60)"),
      statement("INSERT INTO passage (test_id, ord, body_html) VALUES (1, 0, 'p')"),
      statement("INSERT INTO question_group (passage_id, ord, type) VALUES ($1, 0, 'mcq')", Json::array({ref(5)})),
      statement("INSERT INTO question (group_id, number, answer_json) VALUES ($1, 1, '\"A\"')", Json::array({ref(6)})),
      statement("INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES ($1, $2, 'A', 1)",
                Json::array({ref(4), ref(7)})),
  }));
  ASSERT_TRUE(answer.ok) << answer.error;
  // One pair for each statement: rows affected, then the inserted id. The second link gets [1,2]
  // because it is the second row of exam_test, and the UPDATE gets [1,null] because it changed a
  // row without inserting one.
  EXPECT_EQ(answer.value, Json::parse("[[1,1],[1,1],[1,2],[1,null],[1,1],[1,1],[1,1],[1,1],[1,1]]"));
  EXPECT_EQ(rows("SELECT exam_id, test_id, ord FROM exam_test ORDER BY ord"),
            Json::parse(R"([{"exam_id":1,"test_id":1,"ord":0},{"exam_id":1,"test_id":2,"ord":1}])"));
  EXPECT_EQ(rows("SELECT attempt_id, question_id FROM response"), Json::parse(R"([{"attempt_id":1,"question_id":1}])"));
  // An empty batch succeeds with an empty list; it is not an argument error.
  EXPECT_EQ(batch(Json::array()).value, Json::array());
}

TEST_F(BatchTest, AFailingStatementRollsTheWholeBatchBackAndAnswersItsError) {
  // `last` runs as the fourth statement, position 3, after three that succeed. That is why the "no
  // row to refer to" case speaks of statement 3, and why its ref(2) lands on the UPDATE, which has
  // no inserted id to give.
  struct Case {
    const char* name;
    Json last;
    const char* error;
  } cases[] = {
      {"foreign key", statement("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, 99, 1, 'x')", Json::array({ref(0)})),
       "FOREIGN KEY constraint failed"},
      {"syntax", statement("INSERT INTO nowhere VALUES (1)"), "no such table: nowhere"},
      {"parameters", statement("INSERT INTO exam (title) VALUES ($1)"), "the query uses $1 but 0 values were given"},
      {"no row to refer to", statement("INSERT INTO exam (title) VALUES ($1)", Json::array({ref(2)})),
       "statement 3 of the batch, value $1 names statement 2, which inserted no row"},
      // Statements of a batch cannot end or split its transaction.
      {"commit", statement("COMMIT"), "not authorized"},
      {"savepoint", statement("SAVEPOINT inner_one"), "not authorized"},
      // Nor change what a rollback does not undo.
      {"attach", statement("ATTACH ':memory:' AS side"), "not authorized"},
      {"detach", statement("DETACH temp"), "not authorized"},
      {"pragma", statement("PRAGMA foreign_keys = OFF"), "not authorized"},
      {"reading pragma", statement("PRAGMA user_version"), "not authorized"},
  };
  for (const auto& c : cases) {
    // The first three statements leave an insert, a dependent insert and an update to undo, so a
    // rollback that missed one of them would show in the counts below. As each case must end with
    // the tables unchanged, the loop needs no reset between cases.
    auto answer = batch(Json::array({
        statement("INSERT INTO exam (title) VALUES ('torn')"),
        statement("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, 1, 0, 'reading')", Json::array({ref(0)})),
        statement("UPDATE test SET title = 'changed'"),
        c.last,
    }));
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.error, c.error) << c.name;
    EXPECT_EQ(exams(), 0) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM test WHERE title = 'changed'"), 0) << c.name;
  }
  // The connection is back in autocommit: plain statements and batches go on.
  run("INSERT INTO app_setting (key, value) VALUES ('after', '1')");
  // SQLite refuses to begin a transaction inside an open one, so this batch would fail if a case
  // above had left its transaction open. The count of 1 then covers the 'whole' row alone, with
  // none of the 'torn' ones.
  EXPECT_TRUE(batch(Json::array({statement("INSERT INTO exam (title) VALUES ('whole')")})).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM exam"), 1);
}

// What the authorizer refuses as the page meets it: a file attached and the
// connection made read-only by a batch that then fails would stay so, and
// every later write of the page would fail.
TEST(BatchThroughTheCore, AFailedBatchLeavesTheConnectionAsItWas) {
  using nlohmann::json;
  // Declared before the client, so the temporary home exists before the core starts and is
  // destroyed after it.
  TempHome home;
  HeadlessClient core;
  const std::string url = "sqlite:vrno.db";
  ASSERT_TRUE(core.call("sql|load", {{"db", url}}).contains("ok"));
  const std::filesystem::path side = home.root() / "side.db";
  auto step = [](const std::string& query, json values = json::array()) {
    return json{{"query", query}, {"values", std::move(values)}};
  };
  auto batch = core.call("sql|execute_batch",
                         {{"db", url},
                          {"statements", json::array({step("INSERT INTO exam (title) VALUES ('torn')"),
                                                      step("ATTACH $1 AS side", json::array({side.string()})),
                                                      step("PRAGMA query_only = ON"),
                                                      step("INSERT INTO nowhere VALUES (1)")})}});
  // This text, and not "no such table: nowhere", shows that the batch ended at the refused
  // statement and never reached its last one.
  EXPECT_EQ(batch["err"], "not authorized") << batch;
  EXPECT_FALSE(std::filesystem::exists(side));
  auto select = [&](const std::string& query) {
    return core.call("sql|select", {{"db", url}, {"query", query}, {"values", json::array()}})["ok"];
  };
  EXPECT_EQ(select("SELECT name FROM pragma_database_list"), json::parse(R"([{"name":"main"}])"));
  EXPECT_EQ(select("SELECT query_only FROM pragma_query_only"), json::parse(R"([{"query_only":0}])"));
  auto write = core.call("sql|execute",
                         {{"db", url}, {"query", "INSERT INTO exam (title) VALUES ('after')"}, {"values", json::array()}});
  // Id 1 and not 2: the rollback also took back the row number that the 'torn' exam had used.
  EXPECT_EQ(write["ok"], json::parse("[1,1]")) << write;
  EXPECT_EQ(select("SELECT title FROM exam"), json::parse(R"([{"title":"after"}])"));
  EXPECT_EQ(core.finish(), 0);
}

TEST_F(BatchTest, MalformedBatchesAreArgumentErrorsAndRunNothing) {
  const std::string prefix = "invalid args `statements` for command `execute_batch`: ";
  // A null `reason` means that just the beginning of the message is compared; the first case
  // checks the whole text once. The values are, in order: the statement's own position, one past
  // the end of the batch, a negative one, a float equal to 0, a string, a null, an extra key, no
  // key, and a list in place of the position.
  struct Case {
    Json value;
    const char* reason;
  } refs[] = {
      {ref(1), "statement 1 of the batch, value $1: a reference is {\"lastInsertIdOf\": k} with k the position of an earlier statement, from 0"},
      {ref(5), nullptr},
      {ref(-1), nullptr},
      {ref(0.0), nullptr},
      {ref("0"), nullptr},
      {ref(nullptr), nullptr},
      {Json{{"lastInsertIdOf", 0}, {"or", 1}}, nullptr},
      {Json::object(), nullptr},
      {Json{{"lastInsertIdOf", Json::array({0})}}, nullptr},
  };
  for (const auto& c : refs) {
    // The first statement is valid, so a row from it would show that the batch had begun to run
    // and kept its work before the bad reference was noticed.
    auto answer = batch(Json::array({
        statement("INSERT INTO exam (title) VALUES ('first')"),
        statement("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES ($1, 1, 0, 'reading')", Json::array({c.value})),
    }));
    EXPECT_FALSE(answer.ok) << c.value;
    EXPECT_TRUE(answer.error.starts_with(prefix + "statement 1 of the batch, value $1: a reference is")) << answer.error;
    if (c.reason) {
      EXPECT_EQ(answer.error, prefix + c.reason);
    }
  }
  // The first statement may name nothing at all.
  EXPECT_FALSE(batch(Json::array({statement("INSERT INTO exam (title) VALUES ($1)", Json::array({ref(0)}))})).ok);
  // Faults in the statement itself, not in a reference: a bare string, an object without query
  // text, and values that are no list. Each sits at position 0, which the message names.
  struct Shape {
    Json statements;
    const char* error;
  } shapes[] = {
      {Json::array({"INSERT INTO exam (title) VALUES ('x')"}), "statement 0 of the batch is not an object {query, values}"},
      {Json::array({Json{{"values", Json::array()}}}), "statement 0 of the batch has no query text"},
      {Json::array({Json{{"query", "SELECT 1"}, {"values", "x"}}}), "statement 0 of the batch: values must be a list"},
  };
  for (const auto& s : shapes) EXPECT_EQ(batch(s.statements).error, prefix + s.error);
  // Without the `statements` key the error carries the same prefix, followed by the missing-key
  // text.
  EXPECT_EQ(sql_call(sql, "execute_batch", {{"db", k_url}}).error,
            "invalid args `statements` for command `execute_batch`: command execute_batch missing required key statements");
  EXPECT_EQ(exams(), 0);
}

// SQLite's full code, made for real by a page-count limit on the connection.
TEST_F(BatchTest, AFullDatabaseIsSaidInTheLearnersWords) {
  // The limit is set to the pages already in use, so the file cannot grow and a value of a million
  // bytes finds no room. The page count is read first, as an argument to the statement that sets
  // the limit.
  run("PRAGMA max_page_count = " + std::to_string(count("PRAGMA page_count")));
  const std::string big = "INSERT INTO app_setting (key, value) VALUES ($1, zeroblob(1000000))";
  auto single = execute(big, Json::array({"big"}));
  EXPECT_EQ(single.error, kDiskFullText);
  // The small insert before the large one has to go as well: the batch is undone as a whole when
  // the database is full.
  auto batched = batch(Json::array({
      statement("INSERT INTO exam (title) VALUES ('full')"),
      statement(big, Json::array({"big"})),
  }));
  EXPECT_EQ(batched.error, kDiskFullText);
  EXPECT_EQ(exams(), 0);
  // With the limit raised on the same connection the same large insert succeeds, so the earlier
  // failures came from the limit and left the connection usable.
  run("PRAGMA max_page_count = 1073741823");
  EXPECT_TRUE(batch(Json::array({statement(big, Json::array({"big"}))})).ok);
}

// A table whose row counter stands at SQLite's largest row number refuses a
// new row with the code of a full disk. The learner is told that the table
// has run out of row numbers, however the counter got there, alone or in a
// batch; the other tables take rows as before.
TEST_F(BatchTest, ATableOutOfRowNumbersIsNotCalledAFullDisk) {
  const std::string largest = std::to_string(std::numeric_limits<std::int64_t>::max());
  const std::string counter_row = "UPDATE sqlite_sequence SET seq = ";
  // Four ways to reach the end: the counter as an integer, as text, as a real beyond 64 bits, and
  // a low counter of 1 beside a row that already has id 9223372036854775807. SQLite goes by the
  // larger of the counter and the highest row id, so the last case is exhausted too.
  const std::string counters[] = {
      counter_row + largest + " WHERE name = 'exam'",
      counter_row + "'" + largest + "' WHERE name = 'exam'",
      counter_row + "1e19 WHERE name = 'exam'",
      "INSERT INTO exam (id, title) VALUES (" + largest + ", 'last'); " + counter_row + "1 WHERE name = 'exam'",
  };
  const std::string insert = "INSERT INTO exam (title) VALUES ('next')";
  for (const auto& counter : counters) {
    // Puts the table back to one row before the counter is moved. The insert of 'first' is needed
    // because sqlite_sequence has no row for exam until something has been inserted there, and the
    // UPDATE would then change nothing.
    run("DELETE FROM exam; " + counter_row + "0; INSERT INTO exam (title) VALUES ('first'); " + counter);
    EXPECT_EQ(execute(insert).error, k_row_numbers_exhausted_text) << counter;
    // The insert into `test` is valid and comes first, so the count of 2 below, the rows from
    // SetUp, proves that it was undone together with the refused one.
    EXPECT_EQ(batch(Json::array({statement("INSERT INTO test (title, kind) VALUES ('c', 'reading')"), statement(insert)}))
                  .error,
              k_row_numbers_exhausted_text)
        << counter;
    EXPECT_EQ(count("SELECT COUNT(*) FROM test"), 2) << counter << ": the batch is rolled back";
  }
  // The first element of the answer is the number of rows affected.
  EXPECT_EQ(run("INSERT INTO test (title, kind) VALUES ('c', 'reading')")[0], 1);
}

// A snapshot written onto a device that is always full meets ENOSPC itself.
TEST_F(BatchTest, ASnapshotOntoAFullDeviceIsSaidInTheLearnersWords) {
  // The device is not present on every platform; where it is, each write to it fails for lack of
  // space, so no disk has to be filled.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto answer = execute("VACUUM INTO $1", Json::array({"/dev/full"}));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, kDiskFullText);
}

}  // namespace
}  // namespace quarrow::testing
