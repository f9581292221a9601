// Snapshot names, listing and pruning of the automatic backups (whole
// databases only), and the copy of the recordings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <set>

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

// Each test gets its own home with an empty backup folder and, outside that folder, a WAL database
// of 50 rows to take snapshots from. The member home must stay declared before source, whose
// initializer asks it for the root.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = home.root() / "backups";
    fs::create_directories(folder);
    make_wal_database(source, 50);
  }
  // The functions under test take an optional folder. Here it is set, so they work in the test's
  // folder and not in a default one.
  std::optional<std::string> dir() const { return folder.string(); }
  TempHome home;
  fs::path folder;
  fs::path source = home.root() / "live" / "vrno.db";
};

// The backup folder may be shared with the learner's own files, so only the
// exact shapes the page writes are the program's.
TEST(SnapshotNames, TablesOfSnapshotAndAutomaticNames) {
  // The three flags are independent answers about one name. An automatic or manual name is also a
  // program name, while a before-restore name is a program name and neither of the others. The
  // rest of the table changes one thing at a time: missing zeros in the date, an upper-case
  // letter, a missing time, text after the date, a folder in front or a suffix behind.
  struct Own {
    std::string name;
    bool program, automatic, manual;
  } own[] = {
      {"auto-2025-03-07.db", true, true, false},
      {"manual-2025-03-07_101010.db", true, false, true},
      {"before-restore-2025-03-07_101010.db", true, false, false},
      {"auto-notes.db", false, false, false},
      {"auto-2020-my-thesis.db", false, false, false},
      {"auto-2026-12-01-copy.db", false, false, false},
      {"auto-zzz.db", false, false, false},
      {"auto-.db", false, false, false},
      {"auto-2025-3-7.db", false, false, false},
      {"auto-2024-01-01.DB", false, false, false},
      {"auto-notes.txt", false, false, false},
      {"auto-2025-03-07.db-journal", false, false, false},
      {"auto-2025-03-07.db.part", false, false, false},
      {"x/auto-2025-03-07.db", false, false, false},
      {"vrno.db", false, false, false},
      {".db", false, false, false},
      {"manual-thesis.db", false, false, false},
      {"manual-2025-03-07.db", false, false, false},
      {"manual-2025-03-07_1010.db", false, false, false},
      {"manual-2025-03-07_10101x.db", false, false, false},
      {"manual-2025-03-07_101010.db.bak", false, false, false},
      {"before-restore-2025-03-07.db", false, false, false},
      {"Manual-2025-03-07_101010.db", false, false, false},
  };
  for (const auto& c : own) {
    EXPECT_EQ(is_program_snapshot_name(c.name), c.program) << c.name;
    EXPECT_EQ(is_auto_backup_name(c.name), c.automatic) << c.name;
    EXPECT_EQ(is_manual_snapshot_name(c.name), c.manual) << c.name;
  }
  // The same digit is used with both extensions, so the extension alone decides here. The later
  // names fail on the part after "aud-" or on upper-case letters.
  EXPECT_TRUE(is_recording_name(audio_name('1', "wav")));
  EXPECT_FALSE(is_recording_name(audio_name('1', "mp3")));
  EXPECT_FALSE(is_recording_name("aud-1.wav"));
  EXPECT_FALSE(is_recording_name("aud-my-interview.wav"));
  EXPECT_FALSE(is_recording_name("AUD-1.wav"));
  EXPECT_FALSE(is_recording_name("aud-1.WAV"));
}

// A snapshot is written under a temporary name and takes its own only when
// whole; the older snapshot of that name stays until then.
TEST_F(SnapshotTest, ASnapshotTakesItsNameOnlyWhenWhole) {
  // Both names are refused before a path is made, the first for its folder part and the second for
  // its shape.
  EXPECT_EQ(snapshot_path("x/y.db", dir()).error(), k_bad_snapshot_name_text);
  EXPECT_EQ(snapshot_path("x.DB", dir()).error(), k_bad_snapshot_name_text);
  // The older database has 7 rows and the new one 50, so the row count after the commit tells
  // which of the two holds the name.
  fs::path older = home.root() / "older.db";
  make_wal_database(older, 7);
  write_snapshot(older, folder / "auto-2025-03-07.db");
  const std::string older_bytes = bytes_of(folder / "auto-2025-03-07.db");
  // A journal beside a snapshot keeps it out of the list. The commit has to clear this one too, or
  // the new snapshot would stay hidden under the old journal; the list after the commit shows that
  // it does.
  write_bytes(folder / "auto-2025-03-07.db-journal", "hot journal of a snapshot an older version was killed in");

  auto path = snapshot_path("auto-2025-03-07.db", dir());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path->parent_path(), folder);
  EXPECT_EQ(snapshot_final_name(path->filename().string()), "auto-2025-03-07.db");
  EXPECT_FALSE(fs::exists(*path));
  write_snapshot(source, *path);
  EXPECT_EQ(bytes_of(folder / "auto-2025-03-07.db"), older_bytes) << "the older snapshot stays while the new one is written";
  EXPECT_EQ(names_of(list_auto_backups(dir()).value()), std::vector<std::string>{}) << "its journal hides it";

  // The working file was filled completely, so the commit checks it, renames it over the older
  // snapshot and returns the final path. The temporary path no longer exists afterwards.
  auto committed = commit_snapshot(*path);
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_EQ(*committed, folder / "auto-2025-03-07.db");
  EXPECT_EQ(row_count(*committed), "50");
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_EQ(names_of(list_auto_backups(dir()).value()), std::vector<std::string>{"auto-2025-03-07.db"});

  // Half a snapshot, or a name that is not a temporary snapshot's, is never
  // renamed; the half is removed at once, with its journal.
  auto torn = snapshot_path("auto-2025-03-08.db", dir()).value();
  // The first 4096 bytes still begin with a valid database header, so a check of the header alone
  // would accept this file.
  write_bytes(torn, bytes_of(*committed).substr(0, 4096));
  write_bytes(torn.string() + "-journal", "journal of the cut-short copy");
  EXPECT_EQ(commit_snapshot(torn).error(), k_snapshot_not_whole_text);
  EXPECT_FALSE(fs::exists(folder / "auto-2025-03-08.db"));
  EXPECT_FALSE(fs::exists(torn));
  EXPECT_FALSE(fs::exists(torn.string() + "-journal"));
  // This file is whole and lies in the right folder. It is refused because a final name is not a
  // temporary one, and it must not be taken for a snapshot still to be committed.
  EXPECT_EQ(commit_snapshot(folder / "auto-2025-03-07.db").error(), k_bad_snapshot_name_text);
}

// A copy that failed (a full disk) is discarded by the page: only a temporary
// path handed out, and only once.
TEST_F(SnapshotTest, AFailedSnapshotIsDiscardedWithItsJournal) {
  auto failed = snapshot_path("auto-2025-03-09.db", dir()).value();
  // An empty file with a journal stands for a copy that stopped before it wrote anything. The
  // discard has to remove both, as a journal left behind would hide a later snapshot of the same
  // name.
  write_bytes(failed, "");
  write_bytes(failed.string() + "-journal", "x");
  ASSERT_TRUE(discard_snapshot(failed));
  EXPECT_FALSE(fs::exists(failed));
  EXPECT_FALSE(fs::exists(failed.string() + "-journal"));
  // The discard used up the path that was handed out. A file that appears under the same name
  // later belongs to somebody else, so neither call may touch it, even though the shape of the
  // name is right.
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
  // Reads back one marker row from the study database. It is asked before and after the refused
  // calls, so a rename over the live file would show as a missing row.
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
  // The three paths fail for different reasons. The first two end in the right sixteen digits and
  // ".part", but vrno.db and notes.db are not snapshot names. The third has a perfect name in the
  // backup folder and can be refused just because the core did not hand it out.
  const std::vector<fs::path> forged = {live.string() + ".0123456789abcdef.part",
                                        other / "notes.db.0123456789abcdef.part",
                                        folder / "auto-2025-02-02.db.0123456789abcdef.part"};
  for (const auto& path : forged) fs::copy_file(model, path);
  // Taken after the forged copies were made, so the forged file in this folder is part of what
  // must stay the same.
  const auto other_before = folder_files(other);
  // Commit and discard are both tried on each path, since one would rename the file and the other
  // delete it. The bytes are compared after both.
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
  // The link points to a whole database and its path was handed out, so neither the content nor
  // the name explains the refusal. The link must also stay where it is.
  fs::create_symlink(model, temporary);
  EXPECT_EQ(core.call("backup_snapshot_commit", {{"path", temporary}})["err"], k_bad_snapshot_name_text);
  EXPECT_TRUE(fs::is_symlink(temporary));
  EXPECT_FALSE(fs::exists(folder / "auto-2025-02-03.db"));
  EXPECT_EQ(core.finish(), 0);
}

// Committing a temporary name renames it over its final name, so one is handed
// out only for the program's own snapshot names and never in the data folder,
// where it would replace the study database or its side files.
TEST_F(SnapshotTest, ASnapshotPathIsOnlyForTheProgramsNamesOutsideTheDataFolder) {
  HeadlessClient core;
  const std::string url = "sqlite:vrno.db";
  ASSERT_TRUE(core.call("sql|load", {{"db", url}}).contains("ok"));
  core.call("sql|execute", {{"db", url}, {"query", "INSERT INTO app_setting (key, value) VALUES ('kept', 'yes')"},
                            {"values", nlohmann::json::array()}});
  const fs::path data = home.data_dir();
  const fs::path papers = home.root() / "papers";
  write_bytes(papers / "thesis.db", "the learner's thesis");
  // The folder has to exist, so that the cases in "raw" and "raw/.." name real places and are not
  // refused merely for being missing.
  fs::create_directories(data / "raw");
  fs::create_directory_symlink(data, home.root() / "data-link");
  const std::string manual = "manual-2025-03-07_101010.db";
  // The manual name is valid, so where it appears the folder is what gets refused: the data folder
  // itself, a folder inside it, a link to it, and "raw/..", which leads back to it. A plain
  // comparison of path texts would miss the last two. The bottom row turns this round, with a good
  // folder and names that are not the program's.
  struct Case {
    std::string name;
    fs::path dir;
  } cases[] = {
      {"vrno.db", data},          {"thesis.db", papers},       {manual, data},
      {manual, data / "raw"},     {manual, home.root() / "data-link"}, {manual, data / "raw" / ".."},
      {"vrno.db", folder},        {"auto-notes.db", folder},   {".db", folder},
  };
  auto names_in = [](const fs::path& where) {
    std::set<std::string> names;
    for (const auto& f : fs::recursive_directory_iterator(where)) names.insert(f.path().string());
    return names;
  };
  // Taken after the core has loaded the database, so its files are already there. A refused call
  // must leave no new file behind, not even an empty one.
  const auto data_before = names_in(data), papers_before = names_in(papers), folder_before = names_in(folder);
  for (const auto& c : cases) {
    auto reply = core.call("backup_snapshot_path", {{"name", c.name}, {"dir", c.dir.string()}});
    EXPECT_EQ(reply["err"], k_bad_snapshot_name_text) << c.name << " in " << c.dir << ": " << reply;
  }
  EXPECT_EQ(names_in(data), data_before);
  EXPECT_EQ(names_in(papers), papers_before);
  EXPECT_EQ(names_in(folder), folder_before);
  EXPECT_EQ(bytes_of(papers / "thesis.db"), "the learner's thesis");

  // The page's own manual snapshot, in the backup folder, still works end to end.
  std::string temporary = core.call("backup_snapshot_path", {{"name", manual}, {"dir", folder.string()}})["ok"];
  ASSERT_FALSE(temporary.empty());
  // This is the order the page uses: ask for a path, let SQLite write the copy there, then commit.
  // VACUUM INTO refuses a target that already holds data, so the path handed out must be free.
  auto vacuumed = core.call("sql|execute", {{"db", url}, {"query", "VACUUM INTO $1"}, {"values", {temporary}}});
  ASSERT_TRUE(vacuumed.contains("ok")) << vacuumed;
  EXPECT_EQ(core.call("backup_snapshot_commit", {{"path", temporary}})["ok"], (folder / manual).string());
  Db copy(folder / manual, SQLITE_OPEN_READONLY);
  EXPECT_EQ(copy.scalar("SELECT value FROM app_setting WHERE key = 'kept'"), "yes");
  EXPECT_EQ(core.finish(), 0);
}

TEST(SnapshotNames, TemporarySnapshotNames) {
  // A temporary name is a snapshot name, a dot, sixteen lower-case hex digits and ".part". Taking
  // off the tail gives the final name: auto-2025-03-07.db.0123456789abcdef.part becomes
  // auto-2025-03-07.db. The refused names have a wrong snapshot name, upper-case digits, fifteen
  // digits, no ".part", another extension, or no snapshot name at all.
  struct Case {
    std::string name;
    std::optional<std::string> final_name;
  } cases[] = {
      {"auto-2025-03-07.db.0123456789abcdef.part", "auto-2025-03-07.db"},
      {"manual-2025-03-07_101010.db.ffffffffffffffff.part", "manual-2025-03-07_101010.db"},
      {"manual-x.db.ffffffffffffffff.part", std::nullopt},
      {"vrno.db.0123456789abcdef.part", std::nullopt},
      {".db.0123456789abcdef.part", std::nullopt},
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
  // A manual snapshot counts as left over even under its final name, because it is a step on the
  // way to an archive and is removed once the archive is written. Daily and before-restore
  // snapshots under their final names are results and stay. Their temporary files go, and so do
  // the journals of what is removed.
  const std::vector<std::string> leftovers = {
      "auto-2025-03-07.db.0123456789abcdef.part", "auto-2025-03-07.db.0123456789abcdef.part-journal",
      "manual-2025-03-07_101010.db", "manual-2025-03-07_101010.db-journal",
      "manual-2025-03-08_090000.db.0123456789abcdef.part",
      "before-restore-2025-03-07_101010.db.aaaaaaaaaaaaaaaa.part"};
  // These come close to the names above but miss the exact shape, or are finished snapshots. A
  // cleanup that went by the prefix "manual-" or the ending ".part" would delete several of them.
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
  // What a stop left of a recording being copied into "녹음", and what the learner keeps there.
  const fs::path recordings = folder / "녹음";
  // A recording being copied has the same tail as a snapshot being written, put after the
  // recording's name. The cleanup takes an mp3's working file too, although is_recording_name
  // refuses the mp3 itself.
  const std::vector<std::string> copy_leftovers = {audio_name('1', "wav") + ".0123456789abcdef.part",
                                                   audio_name('2', "mp3") + ".fedcba9876543210.part"};
  // A finished recording, a tail with upper-case digits, a name that is not a recording's, and a
  // plain ".part" file: each fails one part of the rule and so must stay.
  const std::vector<std::string> recordings_kept = {
      audio_name('3', "wav"), audio_name('4', "wav") + ".0123456789ABCDEF.part",
      "aud-interview.wav.0123456789abcdef.part", "notes.part"};
  for (const auto& name : leftovers) write_bytes(folder / name, "x");
  for (const auto& name : kept) write_bytes(folder / name, "x");
  for (const auto& name : copy_leftovers) write_bytes(recordings / name, "x");
  for (const auto& name : recordings_kept) write_bytes(recordings / name, "the learner's");
  // The count covers both folders and includes journals: six files beside the snapshots and two
  // among the recordings make eight.
  EXPECT_EQ(remove_unfinished_snapshots(dir()).value(), leftovers.size() + copy_leftovers.size());
  // Looks at one folder without going into its subfolders, so the recordings folder shows up as a
  // single name and is added to the expected list below. Folder order is not defined, hence the
  // sorting on both sides.
  auto names_in = [](const fs::path& where) {
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(where)) left.push_back(f.path().filename().string());
    std::sort(left.begin(), left.end());
    return left;
  };
  std::vector<std::string> kept_with_recordings = kept;
  kept_with_recordings.push_back("녹음");
  std::sort(kept_with_recordings.begin(), kept_with_recordings.end());
  EXPECT_EQ(names_in(folder), kept_with_recordings);
  auto sorted_kept = recordings_kept;
  std::sort(sorted_kept.begin(), sorted_kept.end());
  EXPECT_EQ(names_in(recordings), sorted_kept);
}

TEST_F(SnapshotTest, SnapshotOfAWalDatabaseHoldsTheLoggedRowsAndIsWhole) {
  // The test proves something just while rows are still in the log: with an empty log, a plain
  // copy of the main file would hold them all as well.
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
  // Each case breaks one thing. The fourth has perfect bytes and fails for its journal alone; the
  // last has the right length and fails for its content, so neither the size nor the bytes are
  // enough by themselves.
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
    // The cases share one file name, so the journal of the round before has to go first. Otherwise
    // the "not a database" case would be refused because of the journal left by the case ahead of
    // it.
    fs::remove(partial.string() + "-journal");
    if (!c.journal.empty()) write_bytes(partial.string() + "-journal", c.journal);
    EXPECT_FALSE(is_whole_database(partial)) << c.what;
    EXPECT_EQ(names_of(list_auto_backups(dir()).value()), std::vector<std::string>{"auto-2025-03-01.db"}) << c.what;
  }
  EXPECT_TRUE(is_whole_database(whole));
}

// A look-alike of a daily snapshot is the learner's, however whole a database
// it is: it neither takes one of the seven places nor is pruned.
TEST_F(SnapshotTest, ListAndPruneKeepTheNewestSevenAndLeaveLookAlikesAlone) {
  fs::path model = home.root() / "model.db";
  write_snapshot(source, model);
  std::vector<std::string> dated;
  // Counts down so that the names stand newest first, the order in which the list returns them.
  for (int day = 9; day >= 1; --day) dated.push_back("auto-2025-01-0" + std::to_string(day) + ".db");
  for (const auto& name : dated) fs::copy_file(model, folder / name);
  // These are copies of the same whole database, so the name alone sets them apart. One name holds
  // bytes that are not valid UTF-8; the listing must still come back as an array with that file in
  // the folder.
  const std::vector<std::string> look_alikes = {"auto-notes.db", "auto-2020-my-thesis.db", "auto-2026-12-01-copy.db",
                                                "auto-zzz.db", "auto-\xff\xfe.db", "auto-2024-01-01.DB",
                                                "manual-2025-01-01_000000.db", "before-restore-2020-01-01_000000.db"};
  for (const auto& name : look_alikes) fs::copy_file(model, folder / name);
  write_bytes(folder / "auto-notes.txt", "notes");
  // By their dates these two would be the newest. A journal without its snapshot and a folder with
  // a snapshot's name must not take a place, or pruning would remove a real snapshot too many.
  write_bytes(folder / "auto-2025-01-10.db-journal", "journal");
  fs::create_directories(folder / "auto-2025-01-11.db");

  HeadlessClient core;
  auto listed_names = [&] {
    std::vector<std::string> names;
    auto listed = core.call("backup_list_auto", {{"dir", folder.string()}});
    EXPECT_TRUE(listed["ok"].is_array()) << listed;
    for (const auto& entry : listed["ok"]) names.push_back(entry["name"]);
    return names;
  };
  EXPECT_EQ(listed_names(), dated);
  // Nine snapshots less the seven to keep leaves two to remove, those of January 1 and 2. A second
  // prune further down finds seven and removes nothing.
  EXPECT_EQ(core.call("backup_prune_auto", {{"dir", folder.string()}})["ok"], 2);
  EXPECT_EQ(listed_names(), std::vector<std::string>(dated.begin(), dated.begin() + 7));
  EXPECT_FALSE(fs::exists(folder / "auto-2025-01-01.db"));
  EXPECT_FALSE(fs::exists(folder / "auto-2025-01-02.db"));
  for (const auto& name : look_alikes) EXPECT_EQ(bytes_of(folder / name), bytes_of(model)) << name;
  EXPECT_TRUE(fs::exists(folder / "auto-notes.txt"));
  EXPECT_TRUE(fs::exists(folder / "auto-2025-01-10.db-journal"));
  EXPECT_TRUE(fs::is_directory(folder / "auto-2025-01-11.db"));
  EXPECT_EQ(core.call("backup_prune_auto", {{"dir", folder.string()}})["ok"], 0);
  EXPECT_EQ(core.finish(), 0);
}

TEST_F(SnapshotTest, ALargeFolderIsListedInNameOrderWithoutItsPartialFiles) {
  fs::path model = home.root() / "model.db";
  write_snapshot(source, model);
  std::vector<std::string> expected;
  for (int i = 0; i < 700; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "auto-%04d-01-01.db", i);
    // The cut-short case is tested first: 3 is cut short, 5 is whole but has a journal, and 38
    // meets both conditions and is just cut short. What is left goes to the front of the expected
    // list, so it starts with auto-0699-01-01.db.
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
  // The first call accepts a missing folder and gives an empty list, while the second looks in
  // exactly the folder it is given and reports the error.
  EXPECT_TRUE(list_auto_backups((home.root() / "gone").string()).value().empty());
  auto listed = list_auto_backups_in(home.root() / "gone");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "파일이나 폴더가 없습니다.");
}

TEST_F(SnapshotTest, RecordingsAreCopiedOnceAndOnlyRecordings) {
  fs::path raw = home.root() / "raw";
  fs::path target = folder / "녹음";
  EXPECT_EQ(copy_recordings(raw, target).value(), 0u) << "a missing source copies nothing";
  // Neither file has a recording's name, the first for its extension and the second for its
  // upper-case one. With nothing to copy, the target folder is not created either.
  write_bytes(raw / audio_name('1', "mp3"), "practice-set audio");
  write_bytes(raw / "aud-1.WAV", "not a recording name");
  EXPECT_EQ(copy_recordings(raw, target).value(), 0u);
  EXPECT_FALSE(fs::exists(target)) << "no recording, no folder";

  write_bytes(raw / audio_name('2', "wav"), "recording two");
  write_bytes(raw / audio_name('3', "wav"), "recording three");
  // A name already present in the target is left as it is and its content is not compared. So of
  // the two recordings just one is copied and counted, and the differing file survives.
  write_bytes(target / audio_name('3', "wav"), "different content already there");
  EXPECT_EQ(copy_recordings(raw, target).value(), 1u);
  EXPECT_EQ(folder_files(target), (std::map<std::string, std::string>{
                                      {audio_name('2', "wav"), "recording two"},
                                      {audio_name('3', "wav"), "different content already there"}}));
  EXPECT_EQ(copy_recordings(raw, target).value(), 0u);

  // One that cannot be copied (a folder under a recording's name, as nothing
  // can be made unreadable to root) is told once the others are copied, and
  // is tried again by the next copy.
  const std::string stuck = audio_name('4', "wav");
  fs::create_directories(raw / stuck);
  write_bytes(raw / audio_name('5', "wav"), "recording five");
  auto told = copy_recordings(raw, target);
  ASSERT_FALSE(told);
  // The message gives the number of failed copies, the name and then the reason. The reason comes
  // from the system, so the test stops at the colon before it.
  EXPECT_TRUE(told.error().starts_with("녹음 1개를 백업 폴더에 복사하지 못했습니다: " + stuck + ": ")) << told.error();
  EXPECT_EQ(bytes_of(target / audio_name('5', "wav")), "recording five");
  EXPECT_FALSE(fs::exists(target / stuck));
  fs::remove(raw / stuck);
  // A failed copy leaves nothing under its name in the target, so the next run sees it as missing.
  // Now that it is a real file it is copied, and the count is 1 because the others are already
  // there.
  write_bytes(raw / stuck, "recording four");
  EXPECT_EQ(copy_recordings(raw, target).value(), 1u);
  EXPECT_EQ(bytes_of(target / stuck), "recording four");

  // A folder cannot be created below a plain file, whatever rights the user has, so this failure
  // also happens when the tests run as root.
  write_bytes(home.root() / "plain-file", "x");
  auto refused = copy_recordings(raw, home.root() / "plain-file" / "녹음");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("녹음 백업 폴더를 만들 수 없습니다: ")) << refused.error();
}

// A second process copying recordings into the same folder while the start
// clears what stopped copies left: the working file of the copy it is making
// stays, and every copy ends whole.
TEST_F(SnapshotTest, TheCleanUpLeavesARecordingCopyThatIsStillBeingWritten) {
  const fs::path raw = home.root() / "raw", target = folder / "녹음";
  const std::string digits = "0123456789ab";
  // Twelve files of 8 MiB each, every one filled with its own digit. The size gives the test time
  // to stop the copy in the middle of a file, and the digit shows whether contents were mixed up.
  for (char digit : digits) write_bytes(raw / audio_name(digit, "wav"), std::string(8 << 20, digit));
  const std::string abandoned = audio_name('c', "wav") + ".0123456789abcdef.part";
  write_bytes(target / abandoned, "");  // empty, so that it is not taken for the copy being made
  // The copy runs in a forked process, which can be stopped while this one cleans up. Its answer
  // comes back as text: the number copied, or the error.
  ForkedCall copy([&] {
    auto copied = copy_recordings(raw, target);
    return copied ? std::to_string(*copied) : copied.error();
  });
  auto held = copy.stop_half_way(target);
  ASSERT_EQ(held.size(), 1u) << "the copy is held half-way";

  // The held file and the abandoned one have names of the same shape, so the name cannot decide
  // which goes. The one still being written must stay and the other must be removed.
  EXPECT_TRUE(remove_unfinished_snapshots(dir()));
  EXPECT_TRUE(fs::exists(held[0])) << held[0].filename();
  EXPECT_FALSE(fs::exists(target / abandoned));
  // The stopped process cannot finish or answer until it is told to go on.
  ASSERT_EQ(kill(copy.pid(), SIGCONT), 0);
  EXPECT_EQ(copy.answer(), std::to_string(digits.size()));
  // Compared inside EXPECT_TRUE, so that a failure does not print two texts of 8 MiB.
  for (char digit : digits)
    EXPECT_TRUE(bytes_of(target / audio_name(digit, "wav")) == bytes_of(raw / audio_name(digit, "wav"))) << digit;
}

TEST_F(SnapshotTest, SyncRecordingsTakesTheAudioArchiveOfTheDataFolder) {
  write_bytes(home.data_dir() / "raw" / audio_name('4', "wav"), "recording four");
  // No source is passed: the call finds "raw" in the data folder by itself and copies into "녹음"
  // under the backup folder. The second call finds the name there and copies nothing.
  EXPECT_EQ(sync_recordings(dir()).value(), 1u);
  EXPECT_EQ(bytes_of(folder / "녹음" / audio_name('4', "wav")), "recording four");
  EXPECT_EQ(sync_recordings(dir()).value(), 0u);
}

TEST_F(SnapshotTest, CommandsThroughTheCore) {
  fs::path model = home.root() / "model.db";
  write_snapshot(source, model);
  fs::copy_file(model, folder / "auto-2025-02-01.db");
  // The file time is set by hand, in seconds since 1970, so that the "modified" field of the
  // listing can be compared with an exact number.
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
  // This name has the exact manual shape and counts as unfinished, while manual-thesis.db does
  // not. With the cut-off recording below, that makes the two removals expected from the clearing
  // command.
  write_bytes(folder / "manual-2025-02-01_101010.db", "an archive save that did not finish");
  write_bytes(folder / "manual-thesis.db", "the learner's own");
  const fs::path cut_copy = folder / "녹음" / (audio_name('5', "wav") + ".0123456789abcdef.part");
  write_bytes(cut_copy, "half a recording");
  write_bytes(folder / "녹음" / "interview.wav", "the learner's own");
  EXPECT_EQ(core.call("backup_clear_unfinished", {{"dir", folder.string()}})["ok"], 2);
  EXPECT_EQ(bytes_of(folder / "manual-thesis.db"), "the learner's own");
  EXPECT_FALSE(fs::exists(cut_copy));
  EXPECT_EQ(bytes_of(folder / "녹음" / "interview.wav"), "the learner's own");
  // One daily snapshot is well under the seven that are kept, so nothing is removed.
  EXPECT_EQ(core.call("backup_prune_auto", {{"dir", folder.string()}})["ok"], 0);
  // Called without a folder, so the default is used. The data folder of this test holds no
  // recordings, which gives 0 and not an error.
  EXPECT_EQ(core.call("backup_sync_recordings", nlohmann::json::object())["ok"], 0);
}

}  // namespace
}  // namespace quarrow::testing
