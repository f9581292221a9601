// The schema this program's migrations make, compared with a copy's: blanks
// and comments of the stored statements count for nothing, quoted text does;
// and a copy's migration stops at its connection's deadline.
#include <gtest/gtest.h>

#include <chrono>

#include "db/connection.h"
#include "db/migrate.h"
#include "db/migrations.h"
#include "db/outside_database.h"
#include "db/own_schema.h"
#include "db/sql_text.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

TEST(FoldBlanks, OnlyBlanksAndCommentsOutsideQuotesFold) {
  struct Case {
    std::string sql, folded;
  } cases[] = {
      {"CREATE TABLE t (\r\n  a TEXT,\r\n  b INT\r\n)", "CREATE TABLE t ( a TEXT, b INT )"},
      {"CREATE TABLE t (\n    a TEXT,\n    b INT\n)", "CREATE TABLE t ( a TEXT, b INT )"},
      {"  CREATE /* x */ TABLE t(a -- why\n, b)  ", "CREATE TABLE t(a , b)"},
      {"CREATE TABLE t (a DEFAULT 'two  spaces', \"b  c\" INT, [d  e], `f  g`)",
       "CREATE TABLE t (a DEFAULT 'two  spaces', \"b  c\" INT, [d  e], `f  g`)"},
      {"CREATE TABLE t (a DEFAULT 'it''s  -- not a comment')", "CREATE TABLE t (a DEFAULT 'it''s  -- not a comment')"},
      {"CREATE TABLE t (a DEFAULT 'open  to the end", "CREATE TABLE t (a DEFAULT 'open  to the end"},
      {"a/**/b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_blanks(c.sql), c.folded) << c.sql;
}

// The first `count` migrations of this program.
std::vector<Migration> first_migrations(std::size_t count) {
  auto migrations = database_migrations();
  migrations.resize(count);
  return migrations;
}

// Every migration of a copy runs under the deadline of its connection: one cut
// short leaves the copy as it was, and the copy migrates afterwards to the
// schema of a fresh database.
TEST(CopyMigration, StopsAtTheDeadlineAndLeavesTheCopyAsItWas) {
  TempHome home;
  const auto path = home.root() / "copy.db";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    SqliteHandle copy(raw);
    ASSERT_TRUE(apply_migrations(raw, first_migrations(2)));
    // Migration 3 adds a column with a CHECK to `passage`, which checks every row.
    ASSERT_EQ(sqlite3_exec(raw,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                           "INSERT INTO passage (test_id, ord, body_html) SELECT 1, i, 'p' FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  const StatementStop passed{std::chrono::steady_clock::now(), {}};
  {
    auto opened = open_outside_database(path, SQLITE_OPEN_READWRITE, &passed);
    ASSERT_TRUE(opened) << opened.error();
    auto migrated = migrate_database_copy(opened->get(), database_migrations());
    ASSERT_FALSE(migrated);
    EXPECT_TRUE(migrated.error().text.starts_with("migration 3 (modules) failed: ")) << migrated.error();
    EXPECT_TRUE(migrated.error().interrupted()) << migrated.error();
    auto versions = recorded_versions(opened->get());
    ASSERT_TRUE(versions) << versions.error();
    EXPECT_EQ(*versions, (std::vector<std::int64_t>{1, 2}));
    auto difference = schema_difference(opened->get(), *migrated_schema(first_migrations(2)));
    ASSERT_TRUE(difference) << difference.error();
    EXPECT_EQ(*difference, std::nullopt);
  }
  auto opened = open_outside_database(path, SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(migrate_database_copy(opened->get(), database_migrations()));
  auto difference = schema_difference(opened->get(), *migrated_schema(database_migrations()));
  ASSERT_TRUE(difference) << difference.error();
  EXPECT_EQ(*difference, std::nullopt);
}

}  // namespace
}  // namespace quarrow::testing
