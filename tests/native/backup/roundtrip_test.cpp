// The whole road through the real core: study data and recordings are packed
// into an archive, changed, restored from the archive, and after the restart
// the next start has swapped the backed-up data back in, byte for byte.
#include <gtest/gtest.h>

#include "backup_fixtures.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

using nlohmann::json;

// Every row of every table, in a stable order, as one text.
std::string dump_tables(const fs::path& database) {
  // Opened read-only, so taking a dump cannot change the file it is meant to compare.
  Db db(database, SQLITE_OPEN_READONLY);
  std::string dump;
  for (const auto& table : db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    dump += "== " + table + "\n";
    // quote() writes a value as an SQL literal, so NULL, the number 1 and the text '1' stay
    // different, and a NULL does not turn the joined row into NULL. The rowid comes first: a row
    // reads like 1,'exam_date','2025-06-01'. A table created WITHOUT ROWID would make this query
    // fail.
    std::string values = "quote(rowid)";
    for (const auto& column : db.column("SELECT name FROM pragma_table_info('" + table + "')"))
      values += " || ',' || quote(\"" + column + "\")";
    for (const auto& row : db.column("SELECT " + values + " FROM \"" + table + "\" ORDER BY rowid")) dump += row + "\n";
  }
  return dump;
}

std::string wav(const std::string& tag) { return "RIFF" + std::string(4, '\x24') + "WAVEfmt " + tag; }

// A reply with "err" is recorded as a failure but does not stop the test, because ASSERT cannot be
// used in a function that returns a value. The caller then gets a null json, and turning that into
// a string throws.
json ok_of(const json& reply) {
  EXPECT_FALSE(reply.contains("err")) << reply;
  return reply.value("ok", json());
}

json execute(HeadlessClient& core, const std::string& sql, const json& values = json::array()) {
  return ok_of(core.call("sql|execute", {{"db", "sqlite:vrno.db"}, {"query", sql}, {"values", values}}));
}

TEST(BackupRoundTrip, ArchiveRestoreRestartGivesBackTheSameDataAndAudio) {
  TempHome home;
  fs::path backups = home.root() / "backups";
  fs::path archive = home.root() / "usb" / "lintaVARNO-백업-2025-03-07.zip";
  fs::create_directories(archive.parent_path());
  fs::path reference = home.root() / "reference.db";
  std::map<std::string, std::string> audio_at_backup;

  {
    // This block ends the first client before the next one starts on the same home, which is what
    // makes the second a restart.
    HeadlessClient core;
    ok_of(core.call("sql|load", {{"db", "sqlite:vrno.db"}}));
    execute(core, "INSERT INTO app_setting (key, value) VALUES ($1, $2), ($3, $4)",
            {"exam_date", "2025-06-01", "target_band", "5.5"});
    std::string recording = ok_of(core.call_bytes("save_recording", wav("first answer")));
    std::string sample = ok_of(core.call_bytes("archive_sample_audio", "ID3 sample audio"));
    // Taken before the backup and the later recording, so it holds just the two files that must
    // come back unchanged.
    audio_at_backup = folder_files(home.data_dir() / "raw");
    ASSERT_EQ(audio_at_backup.size(), 2u);
    ASSERT_TRUE(audio_at_backup.contains(recording) && audio_at_backup.contains(sample));

    std::string temporary = ok_of(core.call("backup_snapshot_path", {{"name", "manual-2025-03-07_101010.db"},
                                                                    {"dir", backups.string()}}));
    execute(core, "VACUUM INTO $1", {temporary});
    std::string snapshot = ok_of(core.call("backup_snapshot_commit", {{"path", temporary}}));
    // A copy is kept because writing the archive removes the snapshot, and the restored database
    // needs something to be compared with.
    fs::copy_file(snapshot, reference);
    json entry = ok_of(
        core.call("backup_write_zip", {{"snapshot", snapshot}, {"dest", archive.string()}, {"dir", backups.string()}}));
    EXPECT_EQ(entry["path"], archive.string());
    EXPECT_FALSE(fs::exists(snapshot));

    // Work goes on after the backup; the restore takes it back.
    execute(core, "DELETE FROM app_setting WHERE key = $1", {"exam_date"});
    execute(core, "INSERT INTO app_setting (key, value) VALUES ($1, $2)", {"later", "lost by the restore"});
    ok_of(core.call_bytes("save_recording", wav("a later answer")));

    std::string staged = ok_of(core.call("restore_prepare", {{"source", archive.string()}}));
    EXPECT_EQ(staged, (home.data_dir() / "restore-staging" / "vrno.db").string());
    // The commit ends in an exception instead of a reply, so it is sent as a raw line. The exit
    // code 0 and the single restart event then show that the core stopped on purpose.
    EXPECT_THROW(core.send_raw_line(R"({"id":"commit","cmd":"restore_commit","args":{}})"), std::runtime_error);
    EXPECT_EQ(core.finish(), 0);
    const std::vector<json> restart_only = {{{"event", "restart"}}};
    EXPECT_EQ(core.events(), restart_only);
  }

  {
    HeadlessClient next_start;  // the swap runs before the first request
    ok_of(next_start.call("sql|load", {{"db", "sqlite:vrno.db"}}));
    auto rows = ok_of(next_start.call(
        "sql|select", {{"db", "sqlite:vrno.db"}, {"query", "SELECT key, value FROM app_setting ORDER BY key"}, {"values", json::array()}}));
    EXPECT_EQ(rows, (json{{{"key", "exam_date"}, {"value", "2025-06-01"}}, {{"key", "target_band"}, {"value", "5.5"}}}));
    EXPECT_EQ(next_start.finish(), 0);
  }
  std::string restored = dump_tables(home.data_dir() / "vrno.db");
  EXPECT_NE(restored.find("'exam_date','2025-06-01'"), std::string::npos) << restored;
  // The dump puts the rowid before the columns, so this is row 1, whose first column is 1 and
  // whose second is 'schema'.
  EXPECT_NE(restored.find("== applied_migration\n1,1,'schema'"), std::string::npos) << restored;
  EXPECT_EQ(restored, dump_tables(reference));
  EXPECT_FALSE(fs::exists(home.data_dir() / "restore-pending"));
  EXPECT_FALSE(fs::exists(home.data_dir() / "restore-staging"));
  auto audio_now = folder_files(home.data_dir() / "raw");
  // A name that is gone reads as an empty string from the map, so a lost recording fails here as
  // well as a changed one.
  for (const auto& [name, bytes] : audio_at_backup) EXPECT_EQ(audio_now[name], bytes) << name;
  EXPECT_EQ(audio_now.size(), 3u) << "the later recording stays in the archive folder";
}

}  // namespace
}  // namespace quarrow::testing
