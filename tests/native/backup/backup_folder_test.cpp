// The backup folder: default place in Documents, fallbacks, the probe, older
// folders folded in, OneDrive, and the records as the page receives them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>

#include "backup/backup_folder.h"
#include "backup_fixtures.h"
#include "support/headless_client.h"

namespace quarrow::testing {
namespace {

using namespace quarrow::backup;

// gtest builds a new fixture, and with it a new TempHome, for each test, so folders one test
// creates or breaks are not seen by the next. The helpers below only compute paths from that root
// and do not ask the code under test for them.
class BackupFolderTest : public ::testing::Test {
 protected:
  TempHome home;
  fs::path documents() const { return home.root() / "home" / "Documents"; }
  fs::path default_dir() const { return documents() / "lintaVARNO 백업"; }
  // A path under which nothing can be created, even by root.
  fs::path unwritable() const {
    // A regular file sits where a parent directory is needed, so creating anything below it fails
    // with ENOTDIR, a matter of path structure and not of permissions.
    write_bytes(home.root() / "plain-file", "x");
    return home.root() / "plain-file" / "backups";
  }
};

TEST_F(BackupFolderTest, WithoutChoiceTheDefaultFolderIsCreatedAndReportedTwice) {
  auto location = backup_location(std::nullopt);
  ASSERT_TRUE(location) << location.error();
  EXPECT_EQ(location->path, default_dir().string());
  EXPECT_EQ(location->default_path, default_dir().string());
  EXPECT_FALSE(location->custom);
  EXPECT_FALSE(location->fallback);
  EXPECT_TRUE(fs::is_directory(default_dir()));
  // Blank counts as absent.
  EXPECT_EQ(backup_location(std::string(" \t\u3000"))->path, default_dir().string());
  // A blank choice must not be reported as a fallback: that flag is for a folder that was named
  // but could not be used.
  EXPECT_FALSE(backup_location(std::string("  "))->fallback);
}

TEST_F(BackupFolderTest, DocumentsFolderComesFromUserDirs) {
  fs::path custom_docs = home.root() / "내 문서";
  write_bytes(home.root() / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + custom_docs.string() + "\"\n");
  EXPECT_EQ(default_backup_dir().value(), custom_docs / "lintaVARNO 백업");
  // Rewriting the file between two calls in one process also shows that the setting is read again
  // on each call. `$HOME` expands to the test's own home, giving home/Docs.
  write_bytes(home.root() / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(default_backup_dir().value(), home.root() / "home" / "Docs" / "lintaVARNO 백업");
}

TEST_F(BackupFolderTest, ChosenFoldersAreTrimmedComparedAndFallenBackFrom) {
  fs::path chosen = home.root() / "usb";
  fs::create_directories(chosen);
  // Expected outcome per row. The first is trimmed and accepted as custom. The next three fall
  // back: a missing folder, a path through a file, and /proc/1, which exists but takes no new
  // files. The last two name the default itself: the trailing slash stays in `path`, yet the
  // comparison ignores it, so `custom` is false.
  struct Case {
    std::string dir;
    std::string path;
    bool custom, fallback;
  } cases[] = {
      {"  " + chosen.string() + " \n", chosen.string(), true, false},
      {(home.root() / "removed").string(), default_dir().string(), false, true},
      {unwritable().string(), default_dir().string(), false, true},
      {"/proc/1", default_dir().string(), false, true},
      {default_dir().string() + "/", default_dir().string() + "/", false, false},
      {default_dir().string(), default_dir().string(), false, false},
  };
  // With the default folder present from the start, no row depends on an earlier one having
  // created it.
  fs::create_directories(default_dir());
  for (const auto& c : cases) {
    auto location = backup_location(c.dir);
    ASSERT_TRUE(location) << location.error();
    EXPECT_EQ(location->path, c.path) << c.dir;
    EXPECT_EQ(location->custom, c.custom) << c.dir;
    EXPECT_EQ(location->fallback, c.fallback) << c.dir;
    EXPECT_EQ(location->default_path, default_dir().string());
  }
  // The resolver applies the same trimming and fallback but returns just the folder, without the
  // flags.
  EXPECT_EQ(resolve_backup_dir(std::string(" ").append(chosen.string())).value(), chosen);
  EXPECT_EQ(resolve_backup_dir((home.root() / "removed").string()).value(), default_dir());
}

TEST_F(BackupFolderTest, ProbeLeavesNothingAndRefusesFilesAndMissingFolders) {
  fs::path folder = home.root() / "probe";
  fs::create_directories(folder);
  EXPECT_TRUE(probe_writable(folder));
  // Whatever the probe creates to test writing must be gone again, since it runs in folders that
  // belong to the user.
  EXPECT_TRUE(fs::is_empty(folder));
  write_bytes(folder / "file", "x");
  EXPECT_FALSE(probe_writable(folder / "file"));
  EXPECT_FALSE(probe_writable(folder / "missing"));
  // /proc/self is an existing directory in which nobody can create a file, so checking existence
  // alone would wrongly pass.
  EXPECT_FALSE(probe_writable("/proc/self"));
}

TEST_F(BackupFolderTest, CheckCreatesTheFolderOrRefusesWithTheText) {
  // Two levels are missing, so the check has to create parents too. This differs from
  // backup_location, where a missing folder leads to the fallback.
  fs::path fresh = home.root() / "new" / "deep";
  EXPECT_TRUE(check_backup_dir(fresh.string()));
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_EQ(check_backup_dir(unwritable().string()).error(), k_not_writable_text);
  EXPECT_EQ(check_backup_dir("/proc/quarrow").error(), k_not_writable_text);
  // The path is used as given: with a trailing blank it names another folder.
  EXPECT_TRUE(check_backup_dir(fresh.string() + " "));
  // The folder without the blank already exists from the first check, so only a lookup with the
  // blank proves that a second one was made.
  EXPECT_TRUE(fs::is_directory(fresh.string() + " "));
}

TEST_F(BackupFolderTest, OlderDefaultFolderIsRenamedOnlyWhenTheNewOneIsAbsent) {
  fs::path older = documents() / "QUARROW 백업";
  write_bytes(older / "auto-2020-01-01.db", "old");
  ASSERT_TRUE(default_backup_dir());
  EXPECT_FALSE(fs::exists(older));
  EXPECT_EQ(bytes_of(default_dir() / "auto-2020-01-01.db"), "old");

  // The older folder reappears while the new one exists. Now nothing is renamed or merged: both
  // keep their own files.
  write_bytes(older / "auto-2021-01-01.db", "older again");
  ASSERT_TRUE(default_backup_dir());
  EXPECT_EQ(bytes_of(older / "auto-2021-01-01.db"), "older again");
  EXPECT_FALSE(fs::exists(default_dir() / "auto-2021-01-01.db"));
}

TEST_F(BackupFolderTest, OlderBackupsFolderIsFoldedInWithoutOverwriting) {
  fs::path older = home.data_dir() / "backups";
  write_bytes(older / "auto-2020-01-01.db", "moved");
  write_bytes(older / "auto-2020-01-02.db", "clashing");
  // Writing this file first makes the default folder exist and sets up a name clash for
  // 2020-01-02, while 2020-01-01 is free to move.
  write_bytes(default_dir() / "auto-2020-01-02.db", "kept");
  ASSERT_TRUE(default_backup_dir());
  EXPECT_EQ(bytes_of(default_dir() / "auto-2020-01-01.db"), "moved");
  EXPECT_EQ(bytes_of(default_dir() / "auto-2020-01-02.db"), "kept");
  EXPECT_EQ(bytes_of(older / "auto-2020-01-02.db"), "clashing");
  EXPECT_FALSE(fs::exists(older / "auto-2020-01-01.db"));

  // Once the clashing file is gone the older folder is empty, but it takes another
  // default_backup_dir call to remove it.
  fs::remove(older / "auto-2020-01-02.db");
  ASSERT_TRUE(default_backup_dir());
  EXPECT_FALSE(fs::exists(older)) << "an emptied older folder is removed";
}

TEST_F(BackupFolderTest, DefaultFolderThatCannotBeCreatedGivesTheText) {
  // A file named Documents blocks the folder's parent, so creation fails and there is no further
  // place to fall back to.
  write_bytes(documents(), "a file where the folder should be");
  auto dir = default_backup_dir();
  ASSERT_FALSE(dir);
  EXPECT_TRUE(dir.error().starts_with("백업 폴더를 만들 수 없습니다: ")) << dir.error();
  EXPECT_EQ(dir.error(), "백업 폴더를 만들 수 없습니다: 경로 중간에 폴더가 아닌 파일이 있습니다.");
}

TEST_F(BackupFolderTest, OneDriveSkipsVariablesWithoutAFolder) {
  fs::path commercial = home.root() / "OneDrive - School";
  fs::create_directories(commercial);
  // The variable is set but its folder was never created, so the search must go on to the
  // commercial one instead of stopping here.
  setenv("OneDrive", (home.root() / "gone").c_str(), 1);
  unsetenv("OneDriveConsumer");
  setenv("OneDriveCommercial", commercial.c_str(), 1);
  EXPECT_EQ(onedrive_dir(), commercial.string());
  unsetenv("OneDriveCommercial");
  EXPECT_EQ(onedrive_dir(), std::nullopt);
  // The environment belongs to the whole process, so the variable is cleared before later tests
  // run.
  unsetenv("OneDrive");
}

TEST_F(BackupFolderTest, EntriesCarrySizeAndTimeAndNeverPredate1970) {
  fs::path file = home.root() / "auto-2025-03-07.db";
  write_bytes(file, "12345");
  utimbuf times{1700000000, 1700000000};
  utime(file.c_str(), &times);
  auto entry = backup_entry_for(file);
  ASSERT_TRUE(entry);
  // Comparing the dumped text of ordered JSON pins the key order as well as the values; `modified`
  // is in whole seconds since 1970.
  EXPECT_EQ(to_json(*entry).dump(), OrderedJson({{"name", "auto-2025-03-07.db"},
                                                 {"path", file.string()},
                                                 {"bytes", 5},
                                                 {"modified", 1700000000}})
                                        .dump());
  // One day before the epoch, -86400 seconds: the file yields no entry at all, not one with a
  // negative or zero time.
  utimbuf old_times{-86400, -86400};
  utime(file.c_str(), &old_times);
  EXPECT_FALSE(backup_entry_for(file));
  EXPECT_FALSE(backup_entry_for(home.root() / "missing"));
}

TEST_F(BackupFolderTest, CommandsAnswerThroughTheCore) {
  fs::path chosen = home.root() / "chosen";
  fs::create_directories(chosen);
  HeadlessClient core;
  auto location = core.call("backup_location", {{"dir", nullptr}});
  EXPECT_EQ(location["ok"]["path"], default_dir().string());
  // Leaving `dir` out must give the same answer as an explicit null.
  EXPECT_EQ(core.call("backup_location", nlohmann::json::object())["ok"], location["ok"]);
  EXPECT_EQ(core.call("backup_location", {{"dir", chosen.string()}})["ok"]["custom"], true);
  // rfind with position 0 is a starts-with test, so the parser's own wording after the colon stays
  // free to change.
  EXPECT_EQ(core.call("backup_location", {{"dir", 5}})["err"].get<std::string>().rfind("invalid args `dir` for command `backup_location`: ", 0), 0u);
  EXPECT_EQ(core.call("backup_check_dir", nlohmann::json::object())["err"],
            "invalid args `path` for command `backup_check_dir`: command backup_check_dir missing required key path");
  EXPECT_EQ(core.call("backup_check_dir", {{"path", unwritable().string()}})["err"], k_not_writable_text);
  auto checked = core.call("backup_check_dir", {{"path", chosen.string()}});
  // `contains` has to come first: operator[] on a mutable JSON object inserts null for a missing
  // key, so an error reply would otherwise look like a null success.
  EXPECT_TRUE(checked.contains("ok") && checked["ok"].is_null()) << checked;
  EXPECT_EQ(core.call("backup_onedrive_dir")["ok"], nullptr);
}

}  // namespace
}  // namespace quarrow::testing
