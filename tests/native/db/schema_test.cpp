// The study database as the first load creates it: tables, seed rows,
// bookkeeping, cascades and CHECK constraints.
#include <gtest/gtest.h>

#include <set>

#include "db/checksums.h"
#include "db/migrations.h"
#include "facility_fixture.h"

namespace quarrow::testing {
namespace {

class SchemaTest : public StudyDatabase {
 protected:
  void SetUp() override { load(); }
};

TEST_F(SchemaTest, FreshDatabaseHasEveryTableIndexSeedRowAndVersion) {
  EXPECT_TRUE(std::filesystem::is_regular_file(database_path()));
  // Collected into a set because sqlite_master lists tables in no promised order. A migration that
  // adds or drops a table must change the expected names too.
  std::set<std::string> tables;
  for (const auto& row : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))
    tables.insert(row["name"].get<std::string>());
  std::set<std::string> expected = {"source", "test", "passage", "question_group", "question", "attempt", "response",
                                    "note", "practice_entry", "ai_feedback", "vocab_word", "ai_explanation",
                                    "reference_doc", "question_flag", "test_source", "test_gen", "exam", "exam_test",
                                    "app_setting", "practice_draft", "gen_progress", "applied_migration"};
  EXPECT_EQ(tables, expected);

  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
            Json::parse(R"([{"name":"idx_question_group"},{"name":"idx_response_attempt"}])"));
  // The ids matter as well as the names: the cascade test stores its set under source 4.
  EXPECT_EQ(rows("SELECT id, name, adapter FROM source ORDER BY id"), Json::parse(R"([
    {"id":1,"name":"샘플","adapter":"sample"},{"id":2,"name":"AI 생성","adapter":"ai"},
    {"id":3,"name":"내 자료","adapter":"mine"},{"id":4,"name":"공유 파일","adapter":"shared"}])"));

  // Columns added by migration 3 sit at the end of their tables.
  EXPECT_EQ(rows("SELECT name FROM pragma_table_info('passage') ORDER BY cid DESC LIMIT 1")[0]["name"], "module");
  EXPECT_EQ(rows("SELECT name FROM pragma_table_info('question') ORDER BY cid DESC LIMIT 1")[0]["name"], "frame");

  auto applied = rows("SELECT version, description, success, checksum, execution_time FROM applied_migration ORDER BY version");
  auto migrations = database_migrations();
  // Stops the test on a wrong count, since the loop below indexes four rows without checking.
  ASSERT_EQ(applied.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Versions count from 1 and the list from 0, so migrations[2] is recorded as version 3.
    EXPECT_EQ(applied[i]["version"], std::int64_t(i + 1));
    EXPECT_EQ(applied[i]["description"], migrations[i].description);
    EXPECT_EQ(applied[i]["success"], 1);
    EXPECT_GE(applied[i]["execution_time"].get<std::int64_t>(), 0);
    // The checksum covers the SQL text, so any edit to a migration changes it. The stored blob
    // comes back as a JSON array of numbers, which is why the digest is turned into a list of
    // ints.
    Sha384 shipped = sha384(migrations[i].sql);
    EXPECT_EQ(applied[i]["checksum"], Json(std::vector<int>(shipped.begin(), shipped.end())));
  }
  EXPECT_EQ(rows("PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // SQLite keeps this setting per connection, not in the file; without it the cascades and foreign
  // key errors tested below would not happen.
  EXPECT_EQ(rows("PRAGMA foreign_keys")[0]["foreign_keys"], 1);
  EXPECT_EQ(rows("PRAGMA synchronous")[0]["synchronous"], 1);  // NORMAL
}

TEST_F(SchemaTest, DeletingASetCascadesAndKeepsVocabularyAndExam) {
  // Parents go in before their children, because foreign keys are enforced on every insert.
  run("INSERT INTO test (source_id, title, kind, content_hash) VALUES (4, 'R1', 'reading', 'abc')");
  run("INSERT INTO passage (test_id, ord, body_html, module) VALUES (1, 0, '<p>x</p>', 'router')");
  run("INSERT INTO question_group (passage_id, ord, type) VALUES (1, 0, 'mcq')");
  run("INSERT INTO question (group_id, number, prompt) VALUES (1, 1, 'Q')");
  run("INSERT INTO attempt (test_id, score) VALUES (1, 1)");
  run("INSERT INTO response (attempt_id, question_id, user_answer, is_correct) VALUES (1, 1, 'A', 1)");
  run("INSERT INTO note (question_id, memo) VALUES (1, 'memo')");
  // This branch hangs from the passage, not from a question: deleting the test must reach
  // ai_feedback through passage and practice_entry.
  run("INSERT INTO practice_entry (passage_id, body) VALUES (1, 'essay')");
  run("INSERT INTO ai_feedback (entry_id, provider, model, feedback_json) VALUES (1, 'p', 'm', '{}')");
  run("INSERT INTO ai_explanation (question_id, user_answer, provider, model, json) VALUES (1, 'A', 'p', 'm', '{}')");
  run("INSERT INTO question_flag (question_id) VALUES (1)");
  run("INSERT INTO practice_draft (test_id, answers_json) VALUES (1, '{}')");
  run("INSERT INTO test_source (test_id, json) VALUES (1, '{}')");
  run("INSERT INTO test_gen (test_id, topic, band, provider, model, options_json) VALUES (1, 't', 0, 'p', 'm', '{}')");
  run("INSERT INTO exam (title) VALUES ('Exam')");
  run("INSERT INTO exam_test (exam_id, test_id, ord, skill) VALUES (1, 1, 0, 'reading')");
  run("INSERT INTO vocab_word (word, test_id) VALUES ('lucid', 1)");

  auto deleted = run("DELETE FROM test WHERE id = $1", Json::array({1}));
  // The count is 1 although many rows go: SQLite does not count rows removed by foreign key
  // actions. The null says that nothing was inserted.
  EXPECT_EQ(deleted, Json::parse("[1,null]"));
  for (const char* table : {"test", "passage", "question_group", "question", "attempt", "response", "note",
                            "practice_entry", "ai_feedback", "ai_explanation", "question_flag", "practice_draft",
                            "test_source", "test_gen", "exam_test"})
    EXPECT_EQ(count(std::string("SELECT COUNT(*) AS n FROM ") + table), 0) << table;
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM exam"), 1);
  // The word outlives its set: only the link is cleared to null.
  EXPECT_EQ(rows("SELECT word, test_id FROM vocab_word"), Json::parse(R"([{"word":"lucid","test_id":null}])"));
}

TEST_F(SchemaTest, ConstraintsRefuseBadRows) {
  // Valid parents for the cases below, so that a row naming test 1 or passage 1 fails for its own
  // fault and not for a missing parent.
  run("INSERT INTO test (title, kind) VALUES ('R', 'reading')");
  run("INSERT INTO passage (test_id, ord, body_html) VALUES (1, 0, 'x')");
  struct Case {
    const char* sql;
    const char* error;
  } cases[] = {
      {"INSERT INTO test (title, kind) VALUES ('M', 'math')", "CHECK constraint failed"},
      {"INSERT INTO passage (test_id, ord, body_html, module) VALUES (1, 1, 'x', 'middle')", "CHECK constraint failed"},
      {"INSERT INTO question_group (passage_id, ord, type) VALUES (1, 0, 'essay')", "CHECK constraint failed"},
      {"INSERT INTO gen_progress (id, request_json, progress_json) VALUES (2, '{}', '{}')", "CHECK constraint failed"},
      {"INSERT INTO test (title) VALUES ('no kind')", "NOT NULL constraint failed: test.kind"},
      {"INSERT INTO passage (test_id, ord, body_html) VALUES (99, 0, 'x')", "FOREIGN KEY constraint failed"},
      {"INSERT INTO source (name, adapter) VALUES ('again', 'ai')", "UNIQUE constraint failed: source.adapter"},
  };
  for (const auto& c : cases) {
    auto answer = execute(c.sql);
    EXPECT_FALSE(answer.ok) << c.sql;
    // Looks for a part of the message, as SQLite adds the failed constraint's details after "CHECK
    // constraint failed".
    EXPECT_NE(answer.error.find(c.error), std::string::npos) << c.sql << " → " << answer.error;
  }
  // The allowed values pass.
  run("INSERT INTO passage (test_id, ord, body_html, module) VALUES (1, 1, 'x', NULL), (1, 2, 'x', 'lower')");
  // Same values as the refused row except the id, so it is id 2 that the CHECK turned away.
  run("INSERT INTO gen_progress (id, request_json, progress_json) VALUES (1, '{}', '{}')");
  // One passage from the start and two just added; the refused ones left nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM passage"), 3);
}

}  // namespace
}  // namespace quarrow::testing
