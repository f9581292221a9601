// The page's SQL facility: binding, replies, errors, connection strings,
// migrations of existing files and connection lifetime.
#include <gtest/gtest.h>

#include <fstream>

#include "db/checksums.h"
#include "db/migrate.h"
#include "db/migrations.h"
#include "db/statements.h"
#include "facility_fixture.h"
#include "platform/fs.h"
#include "shell/row_table.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

// Drives the SQL facility through its load, select, execute and close calls and compares the JSON
// answers, the error texts and the files left on disk. A database has to be loaded before
// statements can name it, and after a close it has to be loaded again. Several tests open the same
// file directly with RawDatabase, to prepare an older or altered state or to hold a lock, and then
// watch how the facility reacts. The last test sends its calls to a separate core through
// HeadlessClient instead. Unreadable files read as "<missing>", so comparing bytes also catches a
// file that has vanished.
std::string file_bytes(const std::filesystem::path& path) { return read_file(path).value_or("<missing>"); }

// Has no SetUp that loads: some tests must prepare the file, or see that no folder appears, before
// any load succeeds.
class FacilityTest : public StudyDatabase {};

TEST_F(FacilityTest, LoadAnswersTheConnectionStringAndIsIdempotent) {
  EXPECT_EQ(load(), "sqlite:vrno.db");
  run("INSERT INTO app_setting (key, value) VALUES ('k', 'v')");
  EXPECT_EQ(load(), "sqlite:vrno.db");
  // The row stored between the two loads is still there, so the second load did not recreate the
  // database.
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_setting"), 1);
}

TEST_F(FacilityTest, ParametersBindByNameAndKeepTheirTypes) {
  load();
  // "$1" used twice, "$2" once; values bound by name, not position.
  EXPECT_EQ(rows("SELECT $1 + $1 AS twice, $2 AS second, $1 * 10 AS again", Json::array({3, "b"})),
            Json::parse(R"([{"twice":6,"second":"b","again":30}])"));
  // SQLite numbers named parameters by first appearance, so $2 has index 1 here. Binding the list
  // by index would swap the two values.
  EXPECT_EQ(rows("SELECT $2 AS b, $1 AS a", Json::array({"first", "second"})), Json::parse(R"([{"b":"second","a":"first"}])"));
  // SQLite has no boolean type, so true and false arrive as the integers 1 and 0. An array of byte
  // values is bound as a blob and is read back as the same array.
  EXPECT_EQ(rows("SELECT typeof($1) AS i, typeof($2) AS r, typeof($3) AS t, typeof($4) AS n, typeof($5) AS b, "
                 "$5 AS truth, $6 AS falsity, typeof($7) AS blob, $7 AS bytes",
                 Json::parse(R"([7, 2.5, "x", null, true, false, [0, 1, 255]])")),
            Json::parse(R"([{"i":"integer","r":"real","t":"text","n":"null","b":"integer","truth":1,"falsity":0,
                            "blob":"blob","bytes":[0,1,255]}])"));
  // No list means no parameters.
  auto answer = sql_call(sql, "select", {{"db", k_url}, {"query", "SELECT 1 AS one"}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, Json::parse(R"([{"one":1}])"));
}

TEST_F(FacilityTest, RowsAreWrittenAsValidJsonText) {
  load();
  // Texts that need escaping, a text that is not valid UTF-8, reals, a
  // repeated column name (the last value wins, at the first place) and an empty result.
  EXPECT_EQ(rows("SELECT $1 AS t, CAST(X'61FF62' AS TEXT) AS bad, 0.1 AS r, 1e300 AS big, 1 AS d, 2 AS x, 3 AS d",
                 Json::array({"q\"b\\n\nl\u0001t\u00e9"})),
            Json::parse("[{\"t\":\"q\\\"b\\\\n\\nl\\u0001t\u00e9\",\"bad\":\"a\uFFFDb\",\"r\":0.1,\"big\":1e300,"
                        "\"d\":3,\"x\":2}]"));
  // Longer texts are checked eight bytes at a time: a byte needing care in any place of a word or the tail.
  for (std::string text : {"0123456789abcdef", "0123456\"89abcdefg", "012345678\u001f9abcdef", "0123456789abcde\\",
                           "01234567\u00e9abcdefgh", "abcdefgh\u007f\u0080"}) {
    // The first text is exactly two words long with no tail. The others put the special byte at
    // the end of the first word (the quote, index 7), inside the second (index 9), at its end
    // (index 15), across its start (the two bytes of é) or in the tail.
    auto answer = rows("SELECT $1 AS t", Json::array({text}));
    EXPECT_EQ(answer, Json::array({Json::object({{"t", text}})})) << text;
  }
  // No rows gives an empty array, not null.
  EXPECT_EQ(rows("SELECT 1 AS one WHERE 0", Json::array()), Json::array());
  // Each statement that returns rows keeps its own column names.
  EXPECT_EQ(rows("SELECT 1 AS a UNION ALL SELECT 2; SELECT 3 AS b, 4 AS c; SELECT 5 AS never WHERE 0; SELECT 6 AS a"),
            Json::parse(R"([{"a":1},{"a":2},{"b":3,"c":4},{"a":6}])"));
  // The column is named we"ird, so names need escaping as JSON keys just as values do.
  EXPECT_EQ(rows("SELECT 1 AS \"we\"\"ird\"", Json::array()), Json::parse(R"([{"we\"ird":1}])"));
}

TEST_F(FacilityTest, LargeResultsCanGoAheadInPieces) {
  load();
  run("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)");
  // Makes 3000 rows whose body is the id padded with zeros to 100 digits, so a lost, repeated or
  // misplaced row shows up in the comparison.
  run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO t SELECT i, printf('%0100d', i) FROM n");
  // Three statements with different columns give 3000 + 1 + 2 = 3003 rows, so the joined result
  // must also keep the changes of column names.
  const std::string query = "SELECT id, body FROM t ORDER BY id; SELECT 'x' AS other; SELECT id AS again FROM t WHERE id <= 2";
  const Json whole = rows(query);
  ASSERT_EQ(whole.size(), 3003u);

  std::vector<std::string> pieces;
  // The pieces are read only once this promise is fulfilled, so the test depends on every piece
  // being handed over before the reply.
  std::promise<CommandReply> answered;
  call_sql(sql, "select", {{"db", k_url}, {"query", query}, {"values", Json::array()}},
           [&](CommandReply reply) { answered.set_value(std::move(reply)); },
           [&](std::string piece) { pieces.push_back(std::move(piece)); });
  CommandReply reply = answered.get_future().get();
  ASSERT_FALSE(reply.is_error()) << reply.error;
  // About 330 KB of rows: two pieces go ahead, each a row table of its own.
  EXPECT_EQ(pieces.size(), 2u);
  // The reply carries the number of pieces sent ahead of it, which must match what the callback
  // received.
  EXPECT_EQ(reply.table_pieces_sent, pieces.size());
  Json joined = Json::array();
  for (const auto& piece : pieces) {
    // A piece goes ahead only when it has reached the size threshold; rows left over below it
    // travel in the reply.
    EXPECT_GE(piece.size(), k_row_piece_bytes);
    for (auto& row : Json::parse(row_table_to_objects_json(piece))) joined.push_back(row);
  }
  // The rows of the reply come after those of all pieces. Joining in another order would break the
  // ORDER BY sequence.
  for (auto& row : Json::parse(reply.value_json())) joined.push_back(row);
  EXPECT_EQ(joined, whole);

  // Small results send nothing ahead.
  pieces.clear();
  std::promise<CommandReply> small;
  call_sql(sql, "select", {{"db", k_url}, {"query", "SELECT 1 AS one"}, {"values", Json::array()}},
           [&](CommandReply r) { small.set_value(std::move(r)); }, [&](std::string piece) { pieces.push_back(piece); });
  EXPECT_EQ(small.get_future().get().table_pieces_sent, 0u);
  EXPECT_TRUE(pieces.empty());
}

TEST_F(FacilityTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  load();
  // The answer is the number of rows changed, then the rowid of the last insert. The table's key
  // is text, yet a rowid is still reported.
  EXPECT_EQ(run("INSERT INTO app_setting (key, value) VALUES ($1, $2)", Json::array({"a", "1"})), Json::parse("[1,1]"));
  // Two rows get rowids 2 and 3, and only the last one is answered.
  EXPECT_EQ(run("INSERT INTO app_setting (key, value) VALUES ('b', '2'), ('c', '3')"), Json::parse("[2,3]"));
  // SQLite itself still remembers rowid 3 from the insert before; a statement that inserts nothing
  // must answer null instead.
  EXPECT_EQ(run("UPDATE app_setting SET value = 'x'"), Json::parse("[3,null]"));
  EXPECT_EQ(run("INSERT OR IGNORE INTO app_setting (key, value) VALUES ('a', 'dup')"), Json::parse("[0,null]"));
  // The conflict turns this insert into an update: one row changed, none inserted, so there is no
  // id to report.
  EXPECT_EQ(run("INSERT INTO app_setting (key, value) VALUES ('a', 'y') ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
            Json::parse("[1,null]"));
  // SQLite's change counter is not reset by CREATE TABLE and would still say 1 from the upsert, so
  // the 0 has to be worked out separately.
  EXPECT_EQ(run("CREATE TABLE scratch (x)"), Json::parse("[0,null]"));
  EXPECT_EQ(run("INSERT INTO test (title, kind) VALUES ('t', 'reading')"), Json::parse("[1,1]"));
  // Three rows, a, b and c: neither the ignored insert nor the upsert added one.
  EXPECT_EQ(run("DELETE FROM app_setting"), Json::parse("[3,null]"));
}

TEST_F(FacilityTest, BadStatementsGetClearErrorsAndStoreNothing) {
  load();
  run("INSERT INTO app_setting (key, value) VALUES ('kept', '1')");
  struct Case {
    const char* query;
    Json values;
    const char* error;
  } cases[] = {
      {"SELEC 1", Json::array(), "near \"SELEC\": syntax error"},
      {"SELECT * FROM nowhere", Json::array(), "no such table: nowhere"},
      {"INSERT INTO app_setting (key, value) VALUES ($1, $2)", Json::array({"only one"}),
       "the query uses $2 but 1 values were given"},
      {"INSERT INTO app_setting (key, value) VALUES ($1, 'v')", Json::array({"a", "b"}),
       "2 values were given but the query uses only up to $1"},
      {"SELECT 1", Json::array({1}), "1 values were given but the query uses no parameters"},
      {"INSERT INTO app_setting (key, value) VALUES (?, ?)", Json::array({"a", "b"}), "unsupported parameter ?"},
      {"INSERT INTO app_setting (key, value) VALUES (:k, :v)", Json::array({"a", "b"}), "unsupported parameter :k"},
  };
  // A count that does not match is refused rather than passed on, because SQLite treats an unbound
  // parameter as NULL and would store the row.
  for (const auto& c : cases) {
    auto answer = execute(c.query, c.values);
    EXPECT_FALSE(answer.ok) << c.query;
    EXPECT_NE(answer.error.find(c.error), std::string::npos) << c.query << " → " << answer.error;
  }
  EXPECT_EQ(rows("SELECT key FROM app_setting"), Json::parse(R"([{"key":"kept"}])"));
}

// A file renamed into place gets a durable name before any row can name it:
// a write first flushes the folders noted since the last write.
TEST_F(FacilityTest, WritesFlushTheFoldersOfEarlierRenamesFirst) {
  load();
  const auto folder = home.root() / "renamed-into";
  flush_folder_later(folder);  // missing, so its flush fails
  // The statement itself is valid; it fails only because the flush that precedes it does.
  auto refused = execute("INSERT INTO app_setting (key, value) VALUES ('after', 'rename')");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "파일이나 폴더가 없습니다.");
  // The flush comes before the insert, so its failure leaves no row behind.
  EXPECT_EQ(rows("SELECT key FROM app_setting WHERE key = 'after'"), Json::array());

  // The failure was reported once; the folder is not flushed again.
  run("INSERT INTO app_setting (key, value) VALUES ('after', 'rename')");
  // With the folder now present, the same note can be flushed and the update goes through.
  std::filesystem::create_directories(folder);
  flush_folder_later(folder);
  run("UPDATE app_setting SET value = 'flushed' WHERE key = 'after'");
  EXPECT_TRUE(flush_pending_folders());
}

TEST_F(FacilityTest, ArgumentErrorsUseTheProtocolTexts) {
  // Nothing has been loaded here, yet the error is about the missing key: arguments are checked
  // before the database is looked up.
  auto missing = sql_call(sql, "execute", {{"db", k_url}});
  EXPECT_EQ(missing.error, "invalid args `query` for command `execute`: command execute missing required key query");
  auto bad_values = sql_call(sql, "select", {{"db", k_url}, {"query", "SELECT 1"}, {"values", "x"}});
  EXPECT_NE(bad_values.error.find("invalid args `values` for command `select`"), std::string::npos) << bad_values.error;
  // With well-formed arguments the call gets as far as the lookup and fails there.
  EXPECT_EQ(sql_call(sql, "select", {{"db", "sqlite:/nowhere.db"}, {"query", "SELECT 1"}}).error,
            "database sqlite:/nowhere.db is not loaded");
}

TEST_F(FacilityTest, ConnectionStringsOutsideTheTwoFormsAreRefused) {
  // Relative paths are refused even when they end in the right file name; the accepted forms are
  // "sqlite:vrno.db" and, as the next test shows, "sqlite:" with an absolute path.
  for (const char* url : {"sqlite:other.db", "sqlite:", "sqlite:sub/vrno.db", "sqlite::memory:", "postgres://x", "vrno.db"}) {
    auto answer = sql_call(sql, "load", {{"db", url}});
    EXPECT_FALSE(answer.ok) << url;
    EXPECT_NE(answer.error.find("invalid connection string"), std::string::npos) << url << " → " << answer.error;
  }
  // Refusal comes before any work on disk, so not even the data folder is made.
  EXPECT_FALSE(std::filesystem::exists(home.data_dir()));
}

TEST_F(FacilityTest, AbsolutePathOpensAnExistingFileWithoutMigrating) {
  auto path = home.root() / "staged" / "copy.db";
  {
    RawDatabase raw(path);
    raw.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
  }
  std::string url = "sqlite:" + path.string();
  auto loaded = sql_call(sql, "load", {{"db", url}});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.value, url);
  auto tables = sql_call(sql, "select", {{"db", url}, {"query", "SELECT name FROM sqlite_master ORDER BY name"}});
  // Only the table made above is listed: no applied_migration and none of the study tables.
  EXPECT_EQ(tables.value, Json::parse(R"([{"name":"t"}])"));
  auto mode = sql_call(sql, "select", {{"db", url}, {"query", "PRAGMA journal_mode"}});
  // The journal mode is stored in the file, so switching to WAL would alter a file that was only
  // meant to be opened.
  EXPECT_EQ(mode.value[0]["journal_mode"], "delete");
  auto fk = sql_call(sql, "select", {{"db", url}, {"query", "PRAGMA foreign_keys"}});
  // Foreign keys are still turned on, since that setting touches the connection and not the file.
  EXPECT_EQ(fk.value[0]["foreign_keys"], 1);

  // A missing file is not created; a file that is not a database stays as it was.
  auto missing = home.root() / "staged" / "missing.db";
  EXPECT_FALSE(sql_call(sql, "load", {{"db", "sqlite:" + missing.string()}}).ok);
  EXPECT_FALSE(std::filesystem::exists(missing));
  auto junk = home.root() / "staged" / "junk.db";
  // The unnamed stream closes at the end of this statement, so all the bytes are written before
  // the load reads them.
  std::ofstream(junk) << std::string(4096, 'j');
  auto refused = sql_call(sql, "load", {{"db", "sqlite:" + junk.string()}});
  EXPECT_EQ(refused.error, "file is not a database");
  EXPECT_EQ(file_bytes(junk), std::string(4096, 'j'));
}

TEST_F(FacilityTest, CorruptStudyDatabaseIsReportedAndLeftAlone) {
  // No load has run yet, so the folder has to be made by hand.
  std::filesystem::create_directories(home.data_dir());
  std::string junk = "not a database, but the learner's file all the same" + std::string(4000, '.');
  std::ofstream(database_path(), std::ios::binary) << junk;
  auto answer = sql_call(sql, "load", {{"db", k_url}});
  EXPECT_EQ(answer.error, "file is not a database");
  // Compares every byte, so a replaced, emptied or partly rewritten file would be noticed.
  EXPECT_EQ(file_bytes(database_path()), junk);
}

TEST_F(FacilityTest, LockedDatabaseAnswersBusyAfterTheTimeoutAndKeepsData) {
  load();
  run("INSERT INTO app_setting (key, value) VALUES ('kept', '1')");
  RawDatabase other(database_path());
  // Holds the write lock from a second connection. The insert inside it is never committed and
  // must not show up at the end.
  other.exec("BEGIN EXCLUSIVE; INSERT INTO app_setting (key, value) VALUES ('other', '2');");
  auto started = std::chrono::steady_clock::now();
  auto answer = execute("INSERT INTO app_setting (key, value) VALUES ('late', '3')");
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(answer.error, "database is locked");
  // A lower bound shows that the statement waited for the lock instead of failing at once.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  other.exec("ROLLBACK");
  // Neither the rolled back row nor the one that timed out is stored.
  EXPECT_EQ(rows("SELECT key FROM app_setting"), Json::parse(R"([{"key":"kept"}])"));
}

TEST_F(FacilityTest, RollbackJournalFileIsPutInWalModeAtLoad) {
  // A snapshot written by VACUUM INTO, restored as the study database.
  load();
  run("INSERT INTO app_setting (key, value) VALUES ('from', 'snapshot')");
  run("VACUUM INTO $1", Json::array({(home.data_dir() / "snap.db").string()}));
  // With no "db" named, every connection is closed, so nothing holds the old file open when it is
  // replaced.
  sql_call(sql, "close", Json::object());
  std::filesystem::rename(home.data_dir() / "snap.db", database_path());
  // A log left over from the replaced file must not be applied to the snapshot. Removing a file
  // that does not exist is no error here.
  std::filesystem::remove(home.data_dir() / "vrno.db-wal");
  std::filesystem::remove(home.data_dir() / "vrno.db-shm");
  // Confirms the starting point: the snapshot is not in WAL mode, so the mode seen later was set
  // by the load.
  EXPECT_EQ(RawDatabase(database_path()).text("PRAGMA journal_mode"), "delete");
  load();
  EXPECT_EQ(rows("PRAGMA journal_mode")[0]["journal_mode"], "wal");
  EXPECT_EQ(rows("SELECT value FROM app_setting")[0]["value"], "snapshot");
}

TEST_F(FacilityTest, PendingMigrationsRunOnAnOlderFile) {
  {
    RawDatabase raw(database_path());
    auto first_two = database_migrations();
    // Cuts the list after version 2, which leaves a file that still lacks versions 3 and 4.
    first_two.resize(2);
    ASSERT_TRUE(apply_migrations(raw.db, first_two));
    raw.exec("INSERT INTO test (title, kind) VALUES ('old set', 'reading')");
  }
  load();
  // Each version appears once: the load added 3 and 4 and did not record 1 and 2 again.
  EXPECT_EQ(rows("SELECT version FROM applied_migration ORDER BY version"),
            Json::parse(R"([{"version":1},{"version":2},{"version":3},{"version":4}])"));
  EXPECT_EQ(rows("SELECT title FROM test")[0]["title"], "old set");
  run("INSERT INTO gen_progress (id, request_json, progress_json) VALUES (1, '{}', '{}')");
}

TEST_F(FacilityTest, ChangedChecksumOrUnknownVersionIsRefused) {
  load();
  run("INSERT INTO test (title, kind) VALUES ('mine', 'reading')");
  // Closed so that the next load has to open the file anew and check its records.
  sql_call(sql, "close", Json::object());
  {
    RawDatabase raw(database_path());
    // Keeps the 48-byte length of a SHA-384 digest, so only the value is wrong.
    raw.exec("UPDATE applied_migration SET checksum = zeroblob(48) WHERE version = 2");
  }
  auto tampered = sql_call(sql, "load", {{"db", k_url}});
  EXPECT_EQ(tampered.error, "migration 2 was previously applied but has been modified");
  {
    RawDatabase raw(database_path());
    // Index 1 holds version 2. The right checksum is put back so that the next load gets past this
    // record and stops at the unknown version.
    auto shipped = sha384(database_migrations()[1].sql);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw.db, "UPDATE applied_migration SET checksum = ? WHERE version = 2", -1, &stmt, nullptr);
    // SQLITE_STATIC tells SQLite not to copy the bytes, so the digest has to stay alive until the
    // statement has run.
    sqlite3_bind_blob(stmt, 1, shipped.data(), 48, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    // The list ends at version 4, so version 5 has no counterpart in it.
    raw.exec("INSERT INTO applied_migration (version, description, success, checksum, execution_time) "
             "VALUES (5, 'future', TRUE, zeroblob(48), 1)");
  }
  auto unknown = sql_call(sql, "load", {{"db", k_url}});
  EXPECT_EQ(unknown.error, "migration 5 was previously applied but is missing in the resolved migrations");
  // Read directly from the file, since the facility refused it: the stored set came through both
  // refusals.
  EXPECT_EQ(RawDatabase(database_path()).text("SELECT title FROM test"), "mine");
}

TEST_F(FacilityTest, StatementsRunInArrivalOrder) {
  load();
  std::vector<std::future<CallAnswer>> answers;
  std::vector<std::shared_ptr<std::promise<CallAnswer>>> promises;
  for (int i = 0; i < 300; ++i) {
    // A promise cannot be copied, so the reply handler shares ownership of it and keeps it alive
    // after this pass of the loop ends.
    auto promise = std::make_shared<std::promise<CallAnswer>>();
    answers.push_back(promise->get_future());
    call_sql(sql, "execute", {{"db", k_url}, {"query", "INSERT INTO vocab_word (word) VALUES ($1)"}, {"values", Json::array({std::string("w").append(std::to_string(i))})}},
             [promise](CommandReply reply) { promise->set_value({!reply.is_error(), reply.is_error() ? Json() : Json::parse(reply.value_json()), reply.error}); });
  }
  // Sent before any of the 300 answers is waited for, so a count of 300 means that it waited its
  // turn behind them.
  auto after = select("SELECT COUNT(*) AS n, MAX(id) AS top FROM vocab_word");
  for (int i = 0; i < 300; ++i) {
    auto answer = answers[std::size_t(i)].get();
    ASSERT_TRUE(answer.ok) << answer.error;
    // The table started empty, so call i must get id i + 1; two inserts run out of order would
    // swap their ids.
    EXPECT_EQ(answer.value, Json::array({1, i + 1}));
  }
  EXPECT_EQ(after.value, Json::parse(R"([{"n":300,"top":300}])"));
}

TEST_F(FacilityTest, CloseEndsConnectionsAndAnswersTrue) {
  load();
  EXPECT_EQ(sql_call(sql, "close", {{"db", k_url}}).value, true);
  EXPECT_EQ(select("SELECT 1").error, "database sqlite:vrno.db is not loaded");
  // SQLite removes the log when the last connection closes properly, so its absence shows that
  // none was left open.
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "vrno.db-wal"));
  load();
  EXPECT_EQ(sql_call(sql, "close", Json::object()).value, true);
  EXPECT_FALSE(select("SELECT 1").ok);
  // Closing a database that was never loaded counts as success, not as an error.
  EXPECT_EQ(sql_call(sql, "close", {{"db", "sqlite:/never/loaded.db"}}).value, true);
}

// SQL that would have SQLite read or call an address of the page's choosing:
// fts3_tokenizer() answers a tokenizer's address and binds a new one (with
// its two-argument form off, still for arguments bound as parameters), and
// a writable schema could point SQLite anywhere in the file. Every route
// answers an error, reads no address, leaves no binding behind (not even
// from a batch that fails) and the core goes on.
TEST(UntrustedSql, NoRouteReadsOrBindsAnAddressAndTheCoreGoesOn) {
  // Declared before the client so that it is destroyed after it: the folder outlasts the core that
  // uses it.
  TempHome home;
  HeadlessClient core;
  const std::string url = "sqlite:vrno.db";
  ASSERT_EQ(core.call("sql|load", {{"db", url}})["ok"], url);
  // The same eight bytes as the literal in the cases below, in the array form that is bound as a
  // blob.
  const Json address = Json::array({0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41});
  auto step = [](const std::string& query, Json values) { return Json{{"query", query}, {"values", std::move(values)}}; };
  auto through = [&](const std::string& route, const std::string& query, const Json& values) {
    // On the batch route a valid insert goes first, so that the failing statement after it has
    // something to roll back.
    if (route == "sql|execute_batch")
      return core.call(route, {{"db", url},
                               {"statements", Json::array({step("INSERT INTO exam (title) VALUES ('torn')", Json::array()),
                                                           step(query, values)})}});
    return core.call(route, {{"db", url}, {"query", query}, {"values", values}});
  };
  struct Case {
    std::string query;
    Json values;
  } cases[] = {
      {"SELECT hex(fts3_tokenizer('simple')) AS a", Json::array()},
      {"SELECT hex(fts3_tokenizer($1)) AS a", Json::array({"simple"})},
      {"SELECT hex(FTS3_Tokenizer('porter')) AS a", Json::array()},
      {"SELECT fts3_tokenizer('evil', x'4141414141414141') AS a", Json::array()},
      {"SELECT fts3_tokenizer('evil', $1) AS a", Json::array({address})},
      {"SELECT fts3_tokenizer($1, $2) AS a", Json::array({"evil", address})},
      {"SELECT load_extension($1) AS a", Json::array({(home.root() / "evil.so").string()})},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_master SET rootpage = 1 WHERE name = 'exam'", Json::array()},
  };
  for (const std::string route : {"sql|select", "sql|execute", "sql|execute_batch"}) {
    for (const auto& c : cases) {
      auto answer = through(route, c.query, c.values);
      // An answer must hold an error and no result at all, not both.
      EXPECT_TRUE(answer.contains("err") && !answer.contains("ok")) << route << " " << c.query << " → " << answer;
    }
    // Had any case before this registered "evil", the table would be created; the error shows that
    // the name is still unknown after each route.
    auto table = through(route, "CREATE VIRTUAL TABLE ft USING fts3(x, tokenize=evil)", Json::array());
    EXPECT_EQ(table.value("err", ""), "unknown tokenizer: evil") << route << " → " << table;
  }
  auto exams = core.call("sql|select", {{"db", url}, {"query", "SELECT COUNT(*) AS n FROM exam"}, {"values", Json::array()}});
  // Each batch first inserted an exam titled "torn"; a count of 0 means that none of them was
  // kept.
  EXPECT_EQ(exams["ok"], Json::parse(R"([{"n":0}])")) << "every batch rolled back: " << exams;
  EXPECT_EQ(core.finish(), 0);
}

}  // namespace
}  // namespace quarrow::testing
