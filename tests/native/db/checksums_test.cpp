// Migration texts, their checksums, the migration_checksums command and the
// repair of LF-variant checksums.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "db/checksums.h"
#include "db/migrate.h"
#include "db/migrations.h"
#include "facility_fixture.h"
#include "platform/embedded.h"
#include "platform/fs.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

// Builds the table of checksum pairs from the shipped texts. RepairTest calls it before each of
// its tests, since the repair itself is handed nothing but a path.
void set_variants() { MIGRATION_CHECKSUM_VARIANTS.set(build_migration_checksum_variants(database_migrations())); }

// The migration list as it would be built from LF texts.
std::vector<Migration> lf_migrations() {
  // The list is a copy, so changing its texts leaves what database_migrations() returns next
  // untouched.
  auto list = database_migrations();
  for (auto& migration : list) migration.sql = to_lf(migration.sql);
  return list;
}

TEST(LineEndings, NormalizeAndConvert) {
  struct Case {
    // Lone line feeds gain a carriage return while pairs that are already CRLF are not doubled:
    // "a\nb\r\n" becomes "a\r\nb\r\n". Text without a line end and empty text come back unchanged.
    std::string in, normalized;
  } cases[] = {
      {"a\nb\r\n", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"no line end", "no line end"},
      {"\n\n", "\r\n\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_line_endings(c.in), c.normalized) << c.in;
  EXPECT_EQ(to_crlf("x\ny\n"), "x\r\ny\r\n");
  EXPECT_EQ(to_lf("x\r\ny\r\n"), "x\ny\n");
}

TEST(MigrationList, FourVersionsFromTheShippedCrlfTexts) {
  auto list = database_migrations();
  // Fatal, because the loop below indexes `descriptions` by the list's positions and has just four
  // entries to read.
  ASSERT_EQ(list.size(), 4u);
  const char* descriptions[] = {"schema", "practice_draft", "modules", "gen_progress"};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].version, std::int64_t(i + 1));
    EXPECT_EQ(list[i].description, descriptions[i]);
    EXPECT_EQ(list[i].kind, "up");
    // The shipped texts are CRLF already, so the list holds them byte for byte.
    EXPECT_EQ(list[i].sql, std::string(embedded::migration_files()[i].data));
    EXPECT_EQ(to_lf(list[i].sql).find('\r'), std::string::npos);
  }
  // The embedded bytes are those of the files in the source tree.
  auto first = read_file(std::filesystem::path(QUARROW_SOURCE_DIR) / "migrations" / "0001_schema.sql");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, list[0].sql);
  EXPECT_TRUE(list[0].sql.starts_with("--")) << "comment first, then the foreign-key pragma";
  EXPECT_NE(list[0].sql.find("PRAGMA foreign_keys = ON;\r\n"), std::string::npos);
}

TEST(MigrationChecksums, VariantsAreShippedAndLfDigests) {
  auto list = database_migrations();
  auto variants = build_migration_checksum_variants(list);
  ASSERT_EQ(variants.size(), 4u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(variants[i].version, list[i].version);
    EXPECT_EQ(variants[i].shipped, sha384(list[i].sql));
    EXPECT_EQ(variants[i].variant, sha384(to_lf(list[i].sql)));
    // If both digests were equal, a recorded checksum could not tell which line ends its database
    // was migrated with.
    EXPECT_NE(variants[i].shipped, variants[i].variant);
  }
  // A text without CRLF gets its CRLF form as the variant.
  auto lf = build_migration_checksum_variants(lf_migrations());
  EXPECT_EQ(lf[0].variant, sha384(list[0].sql));
  // A known digest: SHA-384 of "abc".
  EXPECT_EQ(to_hex(sha384("abc")),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
}

TEST(MigrationChecksums, CommandRepliesFourCompactObjectsInVersionOrder) {
  std::string text = migration_checksums_json();
  // A SHA-384 digest has 48 bytes, hence 96 lower-case hex digits. The pattern allows no blanks,
  // so it also fixes the compact form and the order of the keys.
  std::regex shape(R"(\[\{"version":1,"checksum":"[0-9a-f]{96}"\},\{"version":2,"checksum":"[0-9a-f]{96}"\},)"
                   R"(\{"version":3,"checksum":"[0-9a-f]{96}"\},\{"version":4,"checksum":"[0-9a-f]{96}"\}\])");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
  EXPECT_NE(text.find(to_hex(sha384(database_migrations()[2].sql))), std::string::npos);

  TempHome home;
  HeadlessClient core;
  auto reply = core.call("migration_checksums");
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  // Compared as parsed JSON, so the spacing of the reply does not matter here; the pattern above
  // has already checked that of the text.
  EXPECT_EQ(reply["ok"], Json::parse(text));
}

class RepairTest : public StudyDatabase {
 protected:
  // Does not load the database: these tests first put a file in place, and load() would create and
  // migrate one.
  void SetUp() override { set_variants(); }
  // A database migrated from LF texts, as an older build could have written it.
  void write_lf_database() {
    RawDatabase raw(database_path());
    // Uses the program's own migration function, so the bookkeeping is complete and differs from a
    // shipped database's just in its checksums. The connection closes when this method returns,
    // before the facility opens the file.
    ASSERT_TRUE(apply_migrations(raw.db, lf_migrations()));
    raw.exec("INSERT INTO app_setting (key, value) VALUES ('exam_date', '2026-09-01')");
  }
  std::string recorded_checksums() {
    return RawDatabase(database_path()).text("SELECT group_concat(hex(checksum), ',') FROM applied_migration");
  }
  static std::string shipped_checksums() {
    std::string all;
    for (const auto& m : database_migrations()) {
      if (!all.empty()) all += ",";
      std::string hex = to_hex(sha384(m.sql));
      // SQLite's hex() writes upper-case digits and to_hex lower-case ones; without this the two
      // lists would never be equal.
      for (auto& c : hex) c = char(std::toupper(c));
      all += hex;
    }
    return all;
  }
};

TEST_F(RepairTest, LfDatabaseIsRepairedAndThenLoads) {
  write_lf_database();
  // The refusal comes first to show that the LF checksums really do block a load; otherwise the
  // load after the repair would prove nothing. It names version 1, the first that does not match.
  auto refused = sql_call(sql, "load", {{"db", k_url}});
  EXPECT_EQ(refused.error, "migration 1 was previously applied but has been modified");

  ASSERT_TRUE(repair_migration_checksums(database_path()));
  EXPECT_EQ(recorded_checksums(), shipped_checksums());
  load();
  // The setting written before the repair is still there, so the checksums were replaced and the
  // data kept.
  EXPECT_EQ(rows("SELECT value FROM app_setting WHERE key = $1", Json::array({"exam_date"}))[0]["value"], "2026-09-01");
}

TEST_F(RepairTest, ShippedChecksumsAndForeignChecksumsAreLeftAlone) {
  load();
  // The facility lets go of the file before the raw connection changes it.
  sql_call(sql, "close", Json::object());
  {
    RawDatabase raw(database_path());
    // The value has the length of a digest but is neither form of migration 4. The repair must
    // leave it as it is, so that the load below still reports a changed migration.
    raw.exec("UPDATE applied_migration SET checksum = zeroblob(48) WHERE version = 4");
  }
  std::string before = recorded_checksums();
  ASSERT_TRUE(repair_migration_checksums(database_path()));
  EXPECT_EQ(recorded_checksums(), before);
  EXPECT_EQ(sql_call(sql, "load", {{"db", k_url}}).error, "migration 4 was previously applied but has been modified");
}

TEST_F(RepairTest, NothingToRepairCreatesNothing) {
  // A missing file, a folder, a database that was never migrated.
  EXPECT_TRUE(repair_migration_checksums(database_path()));
  EXPECT_FALSE(std::filesystem::exists(database_path()));
  std::filesystem::create_directories(home.root() / "folder.db");
  EXPECT_TRUE(repair_migration_checksums(home.root() / "folder.db"));
  auto plain = home.root() / "plain.db";
  {
    RawDatabase raw(plain);
    raw.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
  }
  auto bytes = read_file(plain);
  EXPECT_TRUE(repair_migration_checksums(plain));
  EXPECT_EQ(read_file(plain), bytes);
  // A leftover journal would mean that the repair had begun to write to a database that it has no
  // reason to touch.
  EXPECT_FALSE(std::filesystem::exists(home.root() / "plain.db-journal"));
}

TEST_F(RepairTest, FileThatIsNotADatabaseIsAnError) {
  auto junk = home.root() / "junk.db";
  // The temporary stream is destroyed at the end of this statement, which writes the bytes out
  // before the repair opens the file.
  std::ofstream(junk) << std::string(2048, 'x');
  auto repaired = repair_migration_checksums(junk);
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error(), "file is not a database");
}

}  // namespace
}  // namespace quarrow::testing
