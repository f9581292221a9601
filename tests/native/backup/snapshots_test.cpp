// Snapshot names, listing and pruning of the automatic backups (whole
// databases only), and the copy of the recordings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "backup/snapshots.h"
#include "backup_fixtures.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

using namespace quarrow::backup;

// A whole snapshot of a small WAL database, as the page writes it.
void write_snapshot(const fs::path& source, const fs::path& target) { vacuum_into(source, target); }

std::vector<std::string> names_of(const std::vector<BackupEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = home.root() / "backups";
    fs::create_directories(folder);
    make_wal_database(source, 50);
  }
  std::optional<std::string> dir() const { return folder.string(); }
  TempHome home;
  fs::path folder;
  fs::path source = home.root() / "live" / "vrno.db";
};

TEST(SnapshotNames, TablesOfSnapshotAndAutomaticNames) {
  struct Case {
    std::string name;
    bool snapshot, automatic;
  } cases[] = {
      {"auto-2025-03-07.db", true, true},  {".db", true, false},           {"x/y.db", false, false},
      {"x\\y.db", false, false},           {"x.DB", false, false},         {"db", false, false},
      {"auto-notes.txt", false, false},    {"auto-2024-01-01.DB", false, false},
      {"auto-zzz.db", true, true},         {"auto-.db", true, true},       {"auto-x.db-journal", false, false},
      {"auto-x", false, false},            {"auto-x.db.part", false, false}, {"manual-2025-03-07_101010.db", true, false},
      {"before-restore-2025-03-07_101010.db", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_snapshot_name_allowed(c.name), c.snapshot) << c.name;
    EXPECT_EQ(is_auto_backup_name(c.name), c.automatic) << c.name;
  }
  // The names the program itself gives, as the page writes dates and stamps.
  struct Own {
    std::string name;
    bool program, manual;
  } own[] = {
      {"auto-2025-03-07.db", true, false},
      {"manual-2025-03-07_101010.db", true, true},
      {"before-restore-2025-03-07_101010.db", true, false},
      {"manual-thesis.db", false, false},
      {"manual-2025-03-07.db", false, false},
      {"manual-2025-03-07_1010.db", false, false},
      {"manual-2025-03-07_10101x.db", false, false},
      {"manual-2025-03-07_101010.db.bak", false, false},
      {"auto-zzz.db", false, false},
      {"auto-2025-3-7.db", false, false},
      {"before-restore-2025-03-07.db", false, false},
      {"Manual-2025-03-07_101010.db", false, false},
  };
  for (const auto& c : own) {
    EXPECT_EQ(is_program_snapshot_name(c.name), c.program) << c.name;
    EXPECT_EQ(is_manual_snapshot_name(c.name), c.manual) << c.name;
  }
  EXPECT_TRUE(is_recording_name("aud-1.wav"));
  EXPECT_FALSE(is_recording_name("aud-1.mp3"));
  EXPECT_FALSE(is_recording_name("AUD-1.wav"));
  EXPECT_FALSE(is_recording_name("aud-1.WAV"));
}

// A snapshot is written under a temporary name and takes its own only when
// whole; the older snapshot of that name stays until then.
TEST_F(SnapshotTest, ASnapshotTakesItsNameOnlyWhenWhole) {
  EXPECT_EQ(snapshot_path("x/y.db", dir()).error(), k_bad_snapshot_name_text);
  EXPECT_EQ(snapshot_path("x.DB", dir()).error(), k_bad_snapshot_name_text);
  fs::path older = home.root() / "older.db";
  make_wal_database(older, 7);
  write_snapshot(older, folder / "auto-2025-03-07.db");
  const std::string older_bytes = bytes_of(folder / "auto-2025-03-07.db");
  write_bytes(folder / "auto-2025-03-07.db-journal", "hot journal of a snapshot an older version was killed in");

  auto path = snapshot_path("auto-2025-03-07.db", dir());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path->parent_path(), folder);
  EXPECT_EQ(snapshot_final_name(path->filename().string()), "auto-2025-03-07.db");
  EXPECT_FALSE(fs::exists(*path));
  write_snapshot(source, *path);
  EXPECT_EQ(bytes_of(folder / "auto-2025-03-07.db"), older_bytes) << "the older snapshot stays while the new one is written";
  EXPECT_EQ(names_of(list_auto_backups(dir()).value()), std::vector<std::string>{}) << "its journal hides it";

  auto committed = commit_snapshot(*path);
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_EQ(*committed, folder / "auto-2025-03-07.db");
  EXPECT_EQ(row_count(*committed), "50");
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_EQ(names_of(list_auto_backups(dir()).value()), std::vector<std::string>{"auto-2025-03-07.db"});

  // Half a snapshot, or a name that is not a temporary snapshot's, is never
  // renamed; the half is removed at once, with its journal.
  auto torn = snapshot_path("auto-2025-03-08.db", dir()).value();
  write_bytes(torn, bytes_of(*committed).substr(0, 4096));
  write_bytes(torn.string() + "-journal", "journal of the cut-short copy");
  EXPECT_EQ(commit_snapshot(torn).error(), k_snapshot_not_whole_text);
  EXPECT_FALSE(fs::exists(folder / "auto-2025-03-08.db"));
  EXPECT_FALSE(fs::exists(torn));
  EXPECT_FALSE(fs::exists(torn.string() + "-journal"));
  EXPECT_EQ(commit_snapshot(folder / "auto-2025-03-07.db").error(), k_bad_snapshot_name_text);
  EXPECT_TRUE(snapshot_path(".db", dir()));
}

// A copy that failed (a full disk) is discarded by the page: only a temporary
// path handed out, and only once.
TEST_F(SnapshotTest, AFailedSnapshotIsDiscardedWithItsJournal) {
  auto failed = snapshot_path("auto-2025-03-09.db", dir()).value();
  write_bytes(failed, "");
  write_bytes(failed.string() + "-journal", "x");
  ASSERT_TRUE(discard_snapshot(failed));
  EXPECT_FALSE(fs::exists(failed));
  EXPECT_FALSE(fs::exists(failed.string() + "-journal"));
  write_bytes(failed, "the same name again, not handed out again");
  EXPECT_EQ(discard_snapshot(failed).error(), k_bad_snapshot_name_text);
  EXPECT_EQ(commit_snapshot(failed).error(), k_bad_snapshot_name_text);
  EXPECT_TRUE(fs::exists(failed));
}

// A temporary name the core did not hand out is somebody's file, wherever it
// lies: beside the study database, in another folder, in the backup folder.
TEST_F(SnapshotTest, ACommitTakesOnlyATemporaryNameItHandedOut) {
  HeadlessClient core;
  const std::string url = "sqlite:vrno.db";
  ASSERT_TRUE(core.call("sql|load", {{"db", url}}).contains("ok"));
  auto kept = [&] {
    return core.call("sql|select", {{"db", url}, {"query", "SELECT value FROM app_setting WHERE key = 'kept'"},
                                    {"values", nlohmann::json::array()}})["ok"];
  };
  core.call("sql|execute", {{"db", url}, {"query", "INSERT INTO app_setting (key, value) VALUES ('kept', 'yes')"},
                            {"values", nlohmann::json::array()}});
  const nlohmann::json kept_row = nlohmann::json::parse(R"([{"value":"yes"}])");
  ASSERT_EQ(kept(), kept_row);

  fs::path model = home.root() / "model.db";
  write_snapshot(source, model);  // whole, so only its name can refuse it
  fs::path live = home.data_dir() / "vrno.db";
  fs::path other = home.root() / "other";
  write_bytes(other / "notes.db", "the learner's notes");
  write_bytes(other / "notes.db-journal", "their journal");
  const std::vector<fs::path> forged = {live.string() + ".0123456789abcdef.part",
                                        other / "notes.db.0123456789abcdef.part",
                                        folder / "auto-2025-02-02.db.0123456789abcdef.part"};
  for (const auto& path : forged) fs::copy_file(model, path);
  const auto other_before = folder_files(other);
  for (const auto& path : forged) {
    EXPECT_EQ(core.call("backup_snapshot_commit", {{"path", path.string()}})["err"], k_bad_snapshot_name_text) << path;
    EXPECT_EQ(core.call("backup_snapshot_discard", {{"path", path.string()}})["err"], k_bad_snapshot_name_text) << path;
    EXPECT_EQ(bytes_of(path), bytes_of(model)) << path;
  }
  EXPECT_EQ(folder_files(other), other_before);
  EXPECT_FALSE(fs::exists(folder / "auto-2025-02-02.db"));
  EXPECT_EQ(kept(), kept_row) << "the study database is the same";

  // One handed out but made a symbolic link meanwhile is no snapshot either.
  std::string temporary =
      core.call("backup_snapshot_path", {{"name", "auto-2025-02-03.db"}, {"dir", folder.string()}})["ok"];
  fs::create_symlink(model, temporary);
  EXPECT_EQ(core.call("backup_snapshot_commit", {{"path", temporary}})["err"], k_bad_snapshot_name_text);
  EXPECT_TRUE(fs::is_symlink(temporary));
  EXPECT_FALSE(fs::exists(folder / "auto-2025-02-03.db"));
  EXPECT_EQ(core.finish(), 0);
}

TEST(SnapshotNames, TemporarySnapshotNames) {
  struct Case {
    std::string name;
    std::optional<std::string> final_name;
  } cases[] = {
      {"auto-2025-03-07.db.0123456789abcdef.part", "auto-2025-03-07.db"},
      {"manual-x.db.ffffffffffffffff.part", "manual-x.db"},
      {".db.0123456789abcdef.part", ".db"},
      {"auto-2025-03-07.db.0123456789ABCDEF.part", std::nullopt},
      {"auto-2025-03-07.db.0123456789abcde.part", std::nullopt},
      {"auto-2025-03-07.db.0123456789abcdef", std::nullopt},
      {"auto-2025-03-07.txt.0123456789abcdef.part", std::nullopt},
      {"backup.zip.part", std::nullopt},
      {"0123456789abcdef.part", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(snapshot_final_name(c.name), c.final_name) << c.name;
}

// Only the program's own leftovers go: the folder may be one the learner
// shares with other files, such as Documents.
TEST_F(SnapshotTest, TheStartClearsWhatInterruptedSnapshotsLeft) {
  const std::vector<std::string> leftovers = {
      "auto-2025-03-07.db.0123456789abcdef.part", "auto-2025-03-07.db.0123456789abcdef.part-journal",
      "manual-2025-03-07_101010.db", "manual-2025-03-07_101010.db-journal",
      "manual-2025-03-08_090000.db.0123456789abcdef.part",
      "before-restore-2025-03-07_101010.db.aaaaaaaaaaaaaaaa.part"};
  const std::vector<std::string> kept = {"auto-2025-03-07.db",
                                         "before-restore-2025-03-07_101010.db",
                                         "before-restore-x.db.aaaaaaaaaaaaaaaa.part",
                                         "lintaVARNO-백업-2025-03-07.zip.part",
                                         "manual-2025-03-07.db",
                                         "manual-notes.txt",
                                         "manual-recipes.db",
                                         "manual-thesis.db",
                                         "manual-thesis.db-journal",
                                         "notes.db.0123456789abcdef.part",
                                         "notes.part"};
  for (const auto& name : leftovers) write_bytes(folder / name, "x");
  for (const auto& name : kept) write_bytes(folder / name, "x");
  EXPECT_EQ(remove_unfinished_snapshots(dir()).value(), leftovers.size());
  std::vector<std::string> left;
  for (const auto& f : fs::directory_iterator(folder)) left.push_back(f.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, kept);
}

TEST_F(SnapshotTest, SnapshotOfAWalDatabaseHoldsTheLoggedRowsAndIsWhole) {
  ASSERT_TRUE(fs::file_size(source.string() + "-wal") > 0) << "rows are meant to sit in the log";
  auto path = snapshot_path("auto-2025-03-07.db", dir()).value();
  write_snapshot(source, path);
  EXPECT_TRUE(is_whole_database(path));
  EXPECT_EQ(row_count(path), "50");
}

TEST_F(SnapshotTest, PartialSnapshotsAreNotWholeAndNotListed) {
  fs::path whole = folder / "auto-2025-03-01.db";
  write_snapshot(source, whole);
  std::string bytes = bytes_of(whole);
  struct Case {
    std::string what;
    std::string content;
    std::string journal;
  } cases[] = {
      {"empty file", "", ""},
      {"header only", bytes.substr(0, 100), ""},
      {"cut short", bytes.substr(0, bytes.size() - 512), ""},
      {"whole but its journal is still there", bytes, "journal"},
      {"not a database", std::string(bytes.size(), 'x'), ""},
  };
  for (const auto& c : cases) {
    fs::path partial = folder / "auto-2025-03-02.db";
    write_bytes(partial, c.content);
    fs::remove(partial.string() + "-journal");
    if (!c.journal.empty()) write_bytes(partial.string() + "-journal", c.journal);
    EXPECT_FALSE(is_whole_database(partial)) << c.what;
    EXPECT_EQ(names_of(list_auto_backups(dir()).value()), std::vector<std::string>{"auto-2025-03-01.db"}) << c.what;
  }
  EXPECT_TRUE(is_whole_database(whole));
}

TEST_F(SnapshotTest, ListAndPruneKeepTheNewestSevenAndLeaveOddNamesAlone) {
  fs::path model = home.root() / "model.db";
  write_snapshot(source, model);
  std::vector<std::string> autos = {"auto-2025-01-01.db", "auto-2025-01-02.db", "auto-2025-01-03.db",
                                    "auto-2025-01-04.db", "auto-2025-01-05.db", "auto-2025-01-06.db",
                                    "auto-2025-01-07.db", "auto-2025-01-08.db", "auto-2025-01-09.db",
                                    "auto-zzz.db"};
  for (const auto& name : autos) fs::copy_file(model, folder / name);
  std::string invalid_utf8 = "auto-\xff\xfe.db";  // sorts after every ASCII name
  fs::copy_file(model, folder / invalid_utf8);
  for (const auto& odd : {"auto-notes.txt", "auto-2024-01-01.DB", "manual-2025-01-01_000000.db",
                          "before-restore-2020-01-01_000000.db", "auto-2025-01-10.db-journal"})
    fs::copy_file(model, folder / odd);
  fs::create_directories(folder / "auto-folder.db");

  auto listed = list_auto_backups(dir());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(names_of(*listed),
            (std::vector<std::string>{"auto-\uFFFD\uFFFD.db", "auto-zzz.db", "auto-2025-01-09.db", "auto-2025-01-08.db",
                                      "auto-2025-01-07.db", "auto-2025-01-06.db", "auto-2025-01-05.db",
                                      "auto-2025-01-04.db", "auto-2025-01-03.db", "auto-2025-01-02.db",
                                      "auto-2025-01-01.db"}));
  EXPECT_EQ(prune_auto_backups(dir()).value(), 4u);
  EXPECT_EQ(names_of(list_auto_backups(dir()).value()),
            (std::vector<std::string>{"auto-\uFFFD\uFFFD.db", "auto-zzz.db", "auto-2025-01-09.db", "auto-2025-01-08.db",
                                      "auto-2025-01-07.db", "auto-2025-01-06.db", "auto-2025-01-05.db"}));
  EXPECT_TRUE(fs::exists(folder / invalid_utf8));
  for (const auto& odd : {"auto-notes.txt", "auto-2024-01-01.DB", "manual-2025-01-01_000000.db",
                          "before-restore-2020-01-01_000000.db", "auto-2025-01-10.db-journal", "auto-folder.db"})
    EXPECT_TRUE(fs::exists(folder / odd)) << odd;
  EXPECT_EQ(prune_auto_backups(dir()).value(), 0u);
}

TEST_F(SnapshotTest, ALargeFolderIsListedInNameOrderWithoutItsPartialFiles) {
  fs::path model = home.root() / "model.db";
  write_snapshot(source, model);
  std::vector<std::string> expected;
  for (int i = 0; i < 700; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "auto-%04d-01-01.db", i);
    if (i % 7 == 3) {
      write_bytes(folder / name, "cut short");
    } else {
      fs::copy_file(model, folder / name);
      if (i % 11 == 5) write_bytes(folder / (std::string(name) + "-journal"), "hot");
      else expected.insert(expected.begin(), name);
    }
  }
  auto listed = list_auto_backups(dir());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(names_of(*listed), expected);
}

TEST_F(SnapshotTest, ListingAFolderThatIsGoneFallsBackAndAnUnlistableOneFails) {
  EXPECT_TRUE(list_auto_backups((home.root() / "gone").string()).value().empty());
  auto listed = list_auto_backups_in(home.root() / "gone");
  ASSERT_FALSE(listed);
  EXPECT_NE(listed.error().find("(os error 2)"), std::string::npos) << listed.error();
}

TEST_F(SnapshotTest, RecordingsAreCopiedOnceAndOnlyRecordings) {
  fs::path raw = home.root() / "raw";
  fs::path target = folder / "녹음";
  EXPECT_EQ(copy_recordings(raw, target).value(), 0u) << "a missing source copies nothing";
  write_bytes(raw / audio_name('1', "mp3"), "practice-set audio");
  write_bytes(raw / "aud-1.WAV", "not a recording name");
  EXPECT_EQ(copy_recordings(raw, target).value(), 0u);
  EXPECT_FALSE(fs::exists(target)) << "no recording, no folder";

  write_bytes(raw / audio_name('2', "wav"), "recording two");
  write_bytes(raw / audio_name('3', "wav"), "recording three");
  write_bytes(target / audio_name('3', "wav"), "different content already there");
  EXPECT_EQ(copy_recordings(raw, target).value(), 1u);
  EXPECT_EQ(folder_files(target), (std::map<std::string, std::string>{
                                      {audio_name('2', "wav"), "recording two"},
                                      {audio_name('3', "wav"), "different content already there"}}));
  EXPECT_EQ(copy_recordings(raw, target).value(), 0u);

  write_bytes(home.root() / "plain-file", "x");
  auto refused = copy_recordings(raw, home.root() / "plain-file" / "녹음");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("녹음 백업 폴더를 만들 수 없습니다: ")) << refused.error();
}

TEST_F(SnapshotTest, SyncRecordingsTakesTheAudioArchiveOfTheDataFolder) {
  write_bytes(home.data_dir() / "raw" / audio_name('4', "wav"), "recording four");
  EXPECT_EQ(sync_recordings(dir()).value(), 1u);
  EXPECT_EQ(bytes_of(folder / "녹음" / audio_name('4', "wav")), "recording four");
  EXPECT_EQ(sync_recordings(dir()).value(), 0u);
}

TEST_F(SnapshotTest, CommandsThroughTheCore) {
  fs::path model = home.root() / "model.db";
  write_snapshot(source, model);
  fs::copy_file(model, folder / "auto-2025-02-01.db");
  utimbuf times{1738368000, 1738368000};
  utime((folder / "auto-2025-02-01.db").c_str(), &times);
  HeadlessClient core;
  auto listed = core.call("backup_list_auto", {{"dir", folder.string()}});
  ASSERT_TRUE(listed.contains("ok")) << listed;
  ASSERT_EQ(listed["ok"].size(), 1u);
  EXPECT_EQ(listed["ok"][0],
            (nlohmann::json{{"name", "auto-2025-02-01.db"}, {"path", (folder / "auto-2025-02-01.db").string()},
                            {"bytes", fs::file_size(model)}, {"modified", 1738368000}}));
  EXPECT_EQ(core.call("backup_snapshot_path", {{"name", "x.DB"}})["err"], k_bad_snapshot_name_text);
  std::string temporary = core.call("backup_snapshot_path", {{"name", "auto-2025-02-01.db"}, {"dir", folder.string()}})["ok"];
  EXPECT_EQ(snapshot_final_name(fs::path(temporary).filename().string()), "auto-2025-02-01.db");
  EXPECT_TRUE(fs::exists(folder / "auto-2025-02-01.db")) << "kept until the new one is whole";
  write_snapshot(source, temporary);
  EXPECT_EQ(core.call("backup_snapshot_commit", {{"path", temporary}})["ok"], (folder / "auto-2025-02-01.db").string());
  EXPECT_EQ(row_count(folder / "auto-2025-02-01.db"), "50");
  write_bytes(folder / "manual-2025-02-01_101010.db", "an archive save that did not finish");
  write_bytes(folder / "manual-thesis.db", "the learner's own");
  EXPECT_EQ(core.call("backup_clear_unfinished", {{"dir", folder.string()}})["ok"], 1);
  EXPECT_EQ(bytes_of(folder / "manual-thesis.db"), "the learner's own");
  EXPECT_EQ(core.call("backup_prune_auto", {{"dir", folder.string()}})["ok"], 0);
  EXPECT_EQ(core.call("backup_sync_recordings", nlohmann::json::object())["ok"], 0);
}

}  // namespace
}  // namespace quarrow::testing
