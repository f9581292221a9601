// The backup archive, read back by an independent reader (Python's zipfile):
// entry order, methods, the fixed 1980 times, the manifest, and what happens
// at the destination when writing fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <thread>

#include "backup/archive_writer.h"
#include "backup/snapshots.h"
#include "media/audio_name.h"
#include "backup_fixtures.h"
#include "support/headless_client.h"
#include "support/learner_text.h"

namespace quarrow::testing {
namespace {

using namespace quarrow::backup;

// Checks that packing a database snapshot and an audio folder gives a complete zip archive, and
// that a refused or broken write leaves the destination and the snapshot as they were. The fixture
// builds a database with rows in its log and vacuums it into a snapshot; tests then call
// write_backup_zip directly, or send backup_write_zip through a HeadlessClient, and read the
// result back with Python. A successful write deletes its snapshot, so a test that packs
// repeatedly must take a new one before each further write. Later tests add links, forked writers
// and threads to see what happens when other files or processes share the folders.
const nlohmann::json k_1980 = {1980, 1, 1, 0, 0, 0};
// Method numbers as the zip format records them and Python reports them in compress_type: 0 is
// stored, 8 is deflated.
constexpr int k_stored = 0;
constexpr int k_deflated = 8;

// Gives each test its own temporary home. The source database sits under "live", apart from
// home.data_dir(), where the tests that start a core expect the study database. The raw folder is
// only named here, so a test that writes nothing into it packs an archive of two entries.
class ArchiveTest : public ::testing::Test {
 protected:
  // vacuum_into opens the source in write-ahead-log mode, so the 200 rows reach the snapshot
  // although they are still in the log. The output folder must exist before the tests run, because
  // some put files and links into it before any archive is written.
  void SetUp() override {
    make_wal_database(live, 200);
    fs::create_directories(dest.parent_path());
    vacuum_into(live, snapshot);
  }
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order of their declaration.
  TempHome home;
  fs::path live = home.root() / "live" / "vrno.db";
  fs::path backups = home.root() / "backups";
  // The initialiser also creates the backups folder, before SetUp runs, since VACUUM INTO creates
  // the target file but not its folder. It reads `backups`, so it has to be declared after it.
  fs::path snapshot = [this] {
    fs::create_directories(backups);
    return backups / "manual-2025-03-07_101010.db";
  }();
  fs::path raw = home.root() / "raw";
  fs::path dest = home.root() / "out" / "lintaVARNO-백업-2025-03-07.zip";
};

// The names of the archives' working files ("….zip.part") in a folder.
std::vector<std::string> part_files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.ends_with(".part")) names.push_back(name);
  }
  return names;
}

TEST(ArchiveNames, PartFileAndCompressionRules) {
  // Only the last extension is dropped before the working name is built: "backup.tar.gz" keeps
  // "backup.tar.", while "backup" and "backup.zip" both give "backup.".
  for (auto [dest, stem] : {std::pair{"/b/backup.zip", "backup."}, {"/b/backup", "backup."}, {"/b/backup.tar.gz", "backup.tar."}}) {
    fs::path part = new_part_path(dest);
    std::string name = part.filename().string();
    EXPECT_EQ(part.parent_path(), "/b");
    // The 25 characters after the stem are 16 hex digits and the 9 of ".zip.part". For "backup.",
    // which has 7, the whole name is 32 characters long.
    EXPECT_TRUE(name.starts_with(stem) && name.ends_with(".zip.part") && name.size() == std::string(stem).size() + 25)
        << name;
    EXPECT_TRUE(is_archive_part_name(name)) << name;
    EXPECT_NE(new_part_path(dest), part) << "a new name for every write";
  }
  // A destination of any length the folder takes has a working name it takes
  // too, cut between characters.
  for (const auto& long_name : long_file_names(".zip")) {
    std::string name = new_part_path(fs::path("/b") / long_name).filename().string();
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_TRUE(is_valid_utf8(name) && is_archive_part_name(name)) << name;
    // Cutting 26 characters removes the dot, the 16 hex digits and ".zip.part". What remains must
    // be a prefix of the destination's name, so a shortened working name can still be matched to
    // its archive.
    EXPECT_TRUE(long_name.starts_with(name.substr(0, name.size() - 26))) << name;
  }
  // Each name breaks the pattern in one place: no hex digits, upper-case digits, 15 digits instead
  // of 16, no ".zip", nothing before the first dot, and text after ".part".
  for (auto name : {"backup.zip.part", "backup.0123456789ABCDEF.zip.part", "backup.0123456789abcde.zip.part",
                    "backup.0123456789abcdef.part", ".0123456789abcdef.zip.part", "backup.0123456789abcdef.zip.part.x"})
    EXPECT_FALSE(is_archive_part_name(name)) << name;
  EXPECT_EQ(backup_manifest_text("0.4.0"), R"({"app":"lintaVARNO","version":"0.4.0","format":1})");
  for (auto name : {"a.html", "notes.json", "x.txt"}) EXPECT_TRUE(is_deflated_audio_entry(name)) << name;
  // The extension is matched with its case, and only the last one counts: "c.JSON" and "d.txt.bak"
  // are not deflated.
  for (auto name : {"a.mp3", "b.wav", "c.JSON", "d.txt.bak"}) EXPECT_FALSE(is_deflated_audio_entry(name)) << name;
}

TEST_F(ArchiveTest, EntriesComeInOrderWithTheirMethodsAnd1980Times) {
  std::string mp3(300000, '\0');
  // Fills the file with bytes that change from place to place, so the comparison with the source
  // further down would notice a block that was lost, repeated or put in the wrong position.
  for (std::size_t i = 0; i < mp3.size(); ++i) mp3[i] = static_cast<char>((i * 2654435761u) >> 13);
  write_bytes(raw / audio_name('a', "mp3"), mp3);
  write_bytes(raw / audio_name('b', "wav"), "RIFF....WAVE recording");
  write_bytes(raw / "notes.json", R"({"a":1})");
  write_bytes(raw / "sub" / audio_name('c', "mp3"), "inside a sub-folder");
  fs::create_directories(dest.parent_path());

  auto entry = write_backup_zip(snapshot, dest, raw, "0.4.0");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->name, dest.filename().string());
  EXPECT_EQ(entry->path, dest.string());
  EXPECT_EQ(entry->bytes, fs::file_size(dest));
  EXPECT_FALSE(fs::exists(snapshot)) << "the packed snapshot is deleted";
  EXPECT_EQ(part_files(dest.parent_path()), std::vector<std::string>{});

  auto entries = read_zip_with_python(dest, true);
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0]["name"], "manifest.json");
  EXPECT_EQ(from_hex(entries[0]["data"]), R"({"app":"lintaVARNO","version":"0.4.0","format":1})");
  EXPECT_EQ(entries[1]["name"], "vrno.db");
  // Comparing the whole map later also proves what is absent: the file written under "sub" has no
  // entry, so the writer packs only the files directly in the audio folder.
  std::map<std::string, int> methods;
  std::vector<std::string> audio_order;
  for (const auto& e : entries) {
    EXPECT_EQ(e["time"], k_1980) << e["name"];
    // Bit 0 of a zip entry's general flags marks it as encrypted.
    EXPECT_EQ(e["flag_bits"].get<int>() & 1, 0) << "no encryption";
    methods[e["name"]] = e["method"];
    if (e["name"].get<std::string>().starts_with("raw/")) audio_order.push_back(e["name"]);
  }
  EXPECT_EQ(methods, (std::map<std::string, int>{{"manifest.json", k_deflated},
                                                  {"vrno.db", k_deflated},
                                                  {"raw/" + audio_name('a', "mp3"), k_stored},
                                                  {"raw/" + audio_name('b', "wav"), k_stored},
                                                  {"raw/notes.json", k_deflated}}));
  // The order of a directory listing is unspecified, so the expected order comes from listing the
  // same unchanged folder again, not from sorted names. Sub-folders are skipped here as they are
  // in the archive.
  std::vector<std::string> listing;
  for (const auto& f : fs::directory_iterator(raw))
    if (f.is_regular_file()) listing.push_back("raw/" + f.path().filename().string());
  EXPECT_EQ(audio_order, listing) << "audio entries follow the folder's listing order";
  for (const auto& e : entries) {
    std::string name = e["name"];
    if (name.starts_with("raw/")) {
      EXPECT_EQ(from_hex(e["data"]), bytes_of(raw / name.substr(4))) << name;
    }
  }

  // The database entry is the snapshot, with the rows that were still in the live log.
  fs::path unpacked = home.root() / "unpacked.db";
  // Writes the entry to a file of its own, without a log beside it, so the 200 rows counted next
  // can only come from the archived database itself.
  write_bytes(unpacked, from_hex(entries[1]["data"]));
  EXPECT_EQ(row_count(unpacked), "200");
}

TEST_F(ArchiveTest, EmptyOrMissingAudioFolderGivesManifestAndDatabaseOnly) {
  // The first pass runs without an audio folder and uses the snapshot from SetUp. That write
  // deletes the snapshot, so the second pass takes another before packing an empty folder, this
  // time over the archive the first pass left.
  for (bool create : {false, true}) {
    if (create) {
      fs::create_directories(raw);
      vacuum_into(live, snapshot);
    }
    auto entry = write_backup_zip(snapshot, dest, raw, "0.4.0");
    ASSERT_TRUE(entry) << entry.error();
    auto entries = read_zip_with_python(dest);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["name"], "manifest.json");
    EXPECT_EQ(entries[1]["name"], "vrno.db");
  }
}

TEST_F(ArchiveTest, ATextFileIsNoSnapshotAndNothingReachesTheDestination) {
  // The text is longer than the 16-byte string that starts an SQLite file, so the refusal can't be
  // explained by a file too short to hold one.
  write_bytes(backups / "notes.db", "just some text, long enough to have sixteen bytes");
  for (fs::path bad : {backups / "notes.db", backups / "missing.db"}) {
    auto entry = write_backup_zip(bad, dest, raw, "0.4.0");
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error(), "데이터베이스 사본을 만들지 못했습니다.");
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_EQ(part_files(dest.parent_path()), std::vector<std::string>{});
  }
}

// write_backup_zip's answer: "ok" or the error text.
std::string archive_answer(const fs::path& snapshot, const fs::path& dest, const fs::path& raw) {
  auto entry = write_backup_zip(snapshot, dest, raw, "0.4.0");
  return entry ? "ok" : entry.error();
}

// Runs the writer in a child whose files may not grow beyond `limit` bytes, so
// that the archive's writing fails half-way as on a full disk.
std::string write_with_file_size_limit(const fs::path& snapshot, const fs::path& dest, const fs::path& raw,
                                       rlim_t limit) {
  return ForkedCall([&] {
           // Going over the limit raises SIGXFSZ, which ends the process by default. With the
           // signal ignored the write call fails with an error instead, and the writer gets to
           // clean up and report it. The limit is set in the child only, because an ordinary
           // process can't raise its hard limit again.
           signal(SIGXFSZ, SIG_IGN);
           rlimit rl{limit, limit};
           setrlimit(RLIMIT_FSIZE, &rl);
           return archive_answer(snapshot, dest, raw);
         })
      .answer();
}

TEST_F(ArchiveTest, AnExistingArchiveIsReplacedOnlyByACompleteOne) {
  fs::create_directories(dest.parent_path());
  write_bytes(dest, "the previous archive");
  // An mp3 entry is stored, not deflated, so these 400000 bytes can't fit under the limit of
  // 200000. As a deflated entry the repeated letter would shrink to almost nothing and the write
  // would succeed.
  write_bytes(raw / audio_name('d', "mp3"), std::string(400000, 'd'));

  std::string failure = write_with_file_size_limit(snapshot, dest, raw, 200000);
  EXPECT_TRUE(failure.starts_with("백업 파일을 쓰지 못했습니다: ")) << failure;
  EXPECT_EQ(bytes_of(dest), "the previous archive");
  EXPECT_TRUE(fs::exists(snapshot)) << "the snapshot stays after a failure";
  for (const auto& f : fs::directory_iterator(dest.parent_path()))
    EXPECT_EQ(f.path(), dest) << "nothing else is left beside the archive";

  // Uses the snapshot that the failed write kept, now without the limit. The three entries are the
  // manifest, the database and the one recording.
  auto entry = write_backup_zip(snapshot, dest, raw, "0.4.0");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(read_zip_with_python(dest).size(), 3u);
}

TEST_F(ArchiveTest, UnwritableDestinationsFailWithTheirTexts) {
  write_bytes(home.root() / "plain-file", "x");
  // In the first case a plain file stands where a folder is needed; in the second, /proc takes no
  // new files. The causes differ, so only the common beginning of the text is compared.
  for (fs::path bad : {home.root() / "plain-file" / "b.zip", fs::path("/proc/quarrow-test.zip")}) {
    auto entry = write_backup_zip(snapshot, bad, raw, "0.4.0");
    ASSERT_FALSE(entry);
    EXPECT_TRUE(entry.error().starts_with("백업 파일을 만들 수 없습니다: ")) << entry.error();
  }
  // A folder that holds the archive's name is refused before anything is written.
  fs::create_directories(dest / "occupied");
  auto entry = write_backup_zip(snapshot, dest, raw, "0.4.0");
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error(), "백업 파일을 만들 수 없습니다: 파일이 아니라 폴더입니다.");
  EXPECT_TRUE(fs::is_directory(dest / "occupied"));
  EXPECT_EQ(part_files(dest.parent_path()), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(snapshot));
}

TEST_F(ArchiveTest, CommandPacksTheDataFolderAudio) {
  // The command is given no audio folder; the recording is placed in the data folder's "raw"
  // because that is where the command looks for it.
  write_bytes(home.data_dir() / "raw" / audio_name('7', "wav"), "RIFF recording");
  HeadlessClient core;
  auto reply = core.call("backup_write_zip",
                         {{"snapshot", snapshot.string()}, {"dest", dest.string()}, {"dir", backups.string()}});
  ASSERT_FALSE(reply.contains("err")) << reply;
  EXPECT_EQ(reply["ok"]["path"], dest.string());
  EXPECT_EQ(reply["ok"]["bytes"], fs::file_size(dest));
  auto entries = read_zip_with_python(dest);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2]["name"], "raw/" + audio_name('7', "wav"));
  // The snapshot was already packed and deleted by the call above, yet the answer names the
  // missing argument: arguments are checked before the snapshot.
  EXPECT_EQ(core.call("backup_write_zip", {{"snapshot", snapshot.string()}})["err"],
            "invalid args `dest` for command `backup_write_zip`: command backup_write_zip missing required key dest");
}

// The archive deletes its snapshot, so the command takes only a manual
// snapshot of the backup folder; any other path is refused before anything is
// written and stays as it was.
TEST_F(ArchiveTest, TheCommandTakesOnlyAManualSnapshotOfTheBackupFolder) {
  HeadlessClient core;
  const std::string url = "sqlite:vrno.db";
  // Loading the database through the core puts the study database in the data folder, which gives
  // the first two cases a real file that must survive.
  ASSERT_TRUE(core.call("sql|load", {{"db", url}}).contains("ok"));
  fs::path study = home.data_dir() / "vrno.db";
  fs::path thesis = home.root() / "Documents" / "thesis.db";
  fs::path elsewhere = home.root() / "other" / "manual-2025-03-07_101010.db";
  fs::create_directories(thesis.parent_path());
  fs::create_directories(elsewhere.parent_path());
  vacuum_into(live, thesis);
  vacuum_into(live, elsewhere);
  vacuum_into(live, backups / "manual-thesis.db");
  fs::create_symlink(thesis, backups / "manual-2025-03-07_111111.db");
  struct Case {
    fs::path snapshot;
    std::optional<fs::path> dir;
  } cases[] = {
      {study, backups},          {study, std::nullopt},       {thesis, thesis.parent_path()},
      {elsewhere, backups},      {backups / "manual-thesis.db", backups},
      {backups / "manual-2025-03-07_111111.db", backups},
      {snapshot, std::nullopt},  // the default folder is not `backups`
  };
  for (const auto& c : cases) {
    // Reads through the link in the symbolic link's case, so there it is the thesis whose bytes
    // are compared. That the link itself remains is checked after the loop.
    const std::string before = bytes_of(c.snapshot);
    nlohmann::json args = {{"snapshot", c.snapshot.string()}, {"dest", dest.string()}};
    if (c.dir) args["dir"] = c.dir->string();
    EXPECT_EQ(core.call("backup_write_zip", args)["err"], k_bad_snapshot_name_text) << args;
    EXPECT_EQ(bytes_of(c.snapshot), before) << args;
    EXPECT_FALSE(fs::exists(dest)) << args;
    EXPECT_EQ(part_files(dest.parent_path()), std::vector<std::string>{}) << args;
  }
  EXPECT_TRUE(fs::is_symlink(backups / "manual-2025-03-07_111111.db"));

  // The same snapshot that was refused in the last case is accepted once `dir` names its folder,
  // so the refusal came from the folder and not from the file.
  auto packed = core.call("backup_write_zip",
                          {{"snapshot", snapshot.string()}, {"dest", dest.string()}, {"dir", backups.string()}});
  EXPECT_TRUE(packed.contains("ok")) << packed;
  EXPECT_FALSE(fs::exists(snapshot));
  EXPECT_EQ(core.finish(), 0);
}

// The destination comes from the learner's save dialog: one in the data folder,
// or resolving into it, would put the archive over the study database.
TEST_F(ArchiveTest, TheCommandNeverWritesIntoTheDataFolder) {
  const std::string url = "sqlite:vrno.db";
  // Takes the core as a parameter so that the same question can be put to the first core and to
  // the one started after it. An error reply has no "ok", which gives null here and so fails the
  // comparison with the expected row.
  const auto kept = [&url](HeadlessClient& core) {
    return core.call("sql|select", {{"db", url}, {"query", "SELECT value FROM app_setting WHERE key = 'kept'"},
                                    {"values", nlohmann::json::array()}})["ok"];
  };
  // Parsed from text because a braced list of one key and value would become an object, while the
  // select answers with an array of rows.
  const nlohmann::json kept_row = nlohmann::json::parse(R"([{"value":"yes"}])");
  const fs::path data = home.data_dir();
  {
    HeadlessClient core;
    ASSERT_TRUE(core.call("sql|load", {{"db", url}}).contains("ok"));
    core.call("sql|execute", {{"db", url}, {"query", "INSERT INTO app_setting (key, value) VALUES ('kept', 'yes')"},
                              {"values", nlohmann::json::array()}});
    // The folder has to exist for the destination "raw/../vrno.db" to be resolved through it.
    fs::create_directories(data / "raw");
    // These two links lie outside the data folder but lead into it: one as the destination itself,
    // the other through its parent folder. A comparison of the written paths alone would let both
    // pass.
    fs::create_symlink(data / "vrno.db", home.root() / "study-link.zip");
    fs::create_directory_symlink(data, home.root() / "data-link");
    // Collects the names at any depth, so a stray archive or working file would show up in "raw"
    // as well as beside the database.
    const auto data_names = [&data] {
      std::set<std::string> names;
      for (const auto& f : fs::recursive_directory_iterator(data)) names.insert(f.path().string());
      return names;
    };
    const auto names_before = data_names();
    // The log is compared together with the main file, because a row just inserted may still be in
    // the log alone.
    const std::string database_before = bytes_of(data / "vrno.db"), log_before = bytes_of(data / "vrno.db-wal");
    const fs::path refused[] = {data / "vrno.db",
                                data / "vrno.db-wal",
                                data / "vrno.db-shm",
                                data / "lintaVARNO-백업-2025-03-07.zip",
                                data / "raw" / "b.zip",
                                data / "raw" / ".." / "vrno.db",
                                data,
                                home.root() / "study-link.zip",
                                home.root() / "data-link" / "b.zip"};
    for (const auto& bad : refused) {
      auto reply = core.call("backup_write_zip",
                             {{"snapshot", snapshot.string()}, {"dest", bad.string()}, {"dir", backups.string()}});
      EXPECT_EQ(reply["err"], k_dest_in_data_folder_text) << bad << ": " << reply;
      // The snapshot has to outlast each refusal, since the next destination is tried with the
      // same one.
      EXPECT_TRUE(fs::exists(snapshot)) << bad;
    }
    EXPECT_EQ(data_names(), names_before);
    EXPECT_EQ(bytes_of(data / "vrno.db"), database_before);
    EXPECT_EQ(bytes_of(data / "vrno.db-wal"), log_before);
    EXPECT_TRUE(fs::is_symlink(home.root() / "study-link.zip"));
    EXPECT_EQ(kept(core), kept_row);
    EXPECT_EQ(core.finish(), 0);
  }
  // The first core has finished by now, so this one finds the row only if it survived on disk.
  HeadlessClient next_start;
  ASSERT_TRUE(next_start.call("sql|load", {{"db", url}}).contains("ok"));
  EXPECT_EQ(kept(next_start), kept_row);
  EXPECT_EQ(next_start.finish(), 0);
}

// Links to the live database left at the archive's working names, the one
// older versions used and names of the present shape: the archive is written
// to a new file of its own, and the study database stays as it was.
TEST_F(ArchiveTest, LinksAtWorkingNamesNeverLeadTheArchiveIntoTheDatabase) {
  const std::string url = "sqlite:vrno.db";
  const fs::path data = home.data_dir();
  const fs::path out = dest.parent_path();
  // The first name has no hex digits; the other two carry the lowest and highest values that 16
  // digits can take. The last two match the destination's own pattern, so only their being links
  // keeps the clean-up from taking them.
  const std::vector<fs::path> working_names = {out / "lintaVARNO-백업-2025-03-07.zip.part",
                                               out / "lintaVARNO-백업-2025-03-07.0000000000000000.zip.part",
                                               out / "lintaVARNO-백업-2025-03-07.ffffffffffffffff.zip.part"};
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard links" : "symbolic links");
    HeadlessClient core;
    ASSERT_TRUE(core.call("sql|load", {{"db", url}}).contains("ok"));
    // The home is shared by both passes, so the second finds the row already there; OR REPLACE
    // keeps the insert from failing on the existing key.
    core.call("sql|execute", {{"db", url}, {"query", "INSERT OR REPLACE INTO app_setting (key, value) VALUES ('kept', 'yes')"},
                              {"values", nlohmann::json::array()}});
    const fs::path live_db = data / "vrno.db";
    const std::string before = bytes_of(live_db);
    for (const auto& name : working_names) {
      // The second pass finds the first pass's symbolic links still in place. Removing a link
      // takes away only that name and leaves the database it points to, and a name that isn't
      // there is no error.
      fs::remove(name);
      if (hard) fs::create_hard_link(live_db, name);
      else fs::create_symlink(live_db, name);
    }
    fs::remove(snapshot);
    vacuum_into(live, snapshot);
    auto reply = core.call("backup_write_zip",
                           {{"snapshot", snapshot.string()}, {"dest", dest.string()}, {"dir", backups.string()}});
    EXPECT_TRUE(reply.contains("ok")) << reply;
    EXPECT_EQ(read_zip_with_python(dest).size(), 2u);
    EXPECT_EQ(bytes_of(live_db), before);
    for (const auto& name : working_names) {
      // symlink_status looks at the name itself without following it. A regular file therefore
      // means that the hard link is still there and hasn't been replaced by a symbolic one.
      EXPECT_TRUE(hard ? fs::is_regular_file(fs::symlink_status(name)) : fs::is_symlink(name)) << name << " stays";
    }
    auto row = core.call("sql|select", {{"db", url}, {"query", "SELECT value FROM app_setting WHERE key = 'kept'"},
                                        {"values", nlohmann::json::array()}});
    EXPECT_EQ(row["ok"], nlohmann::json::parse(R"([{"value":"yes"}])")) << row;
    EXPECT_EQ(core.finish(), 0);
    HeadlessClient next_start;
    EXPECT_TRUE(next_start.call("sql|load", {{"db", url}}).contains("ok"));
    EXPECT_EQ(next_start.finish(), 0);
  }
}

// Destinations the system refuses are told by their own cause, in Korean
// alone; the system's words and the path go to standard error.
TEST_F(ArchiveTest, RefusedDestinationsAreToldByTheirCauseInKoreanAlone) {
  const std::string cannot_create = "백업 파일을 만들 수 없습니다: ";
  fs::create_directories(home.root() / "a-folder");
  // `text` is the answer the learner sees, and `detail` the system's own words, which may appear
  // only in the log.
  struct Case {
    std::string what;
    fs::path dest;
    std::string text, detail;
  } cases[] = {
      {"a folder", home.root() / "a-folder", cannot_create + "파일이 아니라 폴더입니다.", "Is a directory"},
      {"in a missing folder", home.root() / "missing" / "b.zip", cannot_create + "파일이나 폴더가 없습니다.",
       "No such file or directory"},
      {"a name of 300 bytes", home.root() / (std::string(296, 'n') + ".zip"),
       cannot_create + "파일 이름이나 경로가 너무 깁니다.", "File name too long"},
  };
  const fs::path errors = home.root() / "core-errors.txt";
  // With `sh -c`, the word after the script becomes $0, here the core's program. `exec` puts the
  // core in the shell's place, so the client talks to it directly, and only standard error goes to
  // the file.
  HeadlessClient core({}, {"sh", "-c", "exec \"$0\" 2>\"" + errors.string() + "\""});
  for (const auto& c : cases) {
    auto reply = core.call("backup_write_zip",
                           {{"snapshot", snapshot.string()}, {"dest", c.dest.string()}, {"dir", backups.string()}});
    // A reply without "err" gives an empty text, so an unexpected success is reported as a
    // mismatch in the next line.
    const std::string text = reply.value("err", "");
    EXPECT_EQ(text, c.text) << c.what << ": " << reply;
    EXPECT_NE(text, k_dest_in_data_folder_text) << c.what;
    EXPECT_FALSE(has_latin_letter(text)) << c.what << ": " << text;
    EXPECT_TRUE(fs::exists(snapshot)) << c.what;
  }
  // The core must have ended before its standard error is read, so that the file holds the
  // complete output.
  EXPECT_EQ(core.finish(), 0);
  const std::string logged = bytes_of(errors);
  for (const auto& c : cases) {
    // The number after "os error" is left out of the comparison; the system's words and the
    // opening of the bracket are enough to recognise the cause.
    EXPECT_NE(logged.find(c.detail + " (os error "), std::string::npos) << c.what << ": " << logged;
    EXPECT_NE(logged.find(c.dest.filename().string()), std::string::npos) << c.what << ": " << logged;
  }
}

// Working files that a stopped write of the same archive left are removed by
// the next archive of that name; those of other names, a look-alike, a link,
// a file with a second name and a folder stay.
TEST_F(ArchiveTest, TheNextArchiveRemovesOnlyItsOwnLeftovers) {
  const fs::path out = dest.parent_path();
  const std::vector<std::string> leftovers = {"lintaVARNO-백업-2025-03-07.0123456789abcdef.zip.part",
                                              "lintaVARNO-백업-2025-03-07.fedcba9876543210.zip.part"};
  for (const auto& name : leftovers) write_bytes(out / name, "half an archive");
  // None of these has the full shape under the destination's name. The second has the right shape
  // but belongs to another archive; the others lack a part, have the wrong digits, carry extra
  // text or are plain files.
  const std::vector<std::string> look_alikes = {"lintaVARNO-백업-2025-03-07.zip.part",
                                                "another-backup.fedcba9876543210.zip.part",
                                                "b.0123456789ABCDEF.zip.part",
                                                "b.0123456789abcde.zip.part",
                                                "manual-2025-03-07_101010.db.0123456789abcdef.part",
                                                "b.0123456789abcdef.zip.part.kept",
                                                "notes.txt"};
  for (const auto& name : look_alikes) write_bytes(out / name, "the learner's own");
  write_bytes(home.root() / "target.txt", "linked to");
  const std::string own = "lintaVARNO-백업-2025-03-07.";
  // These three do have a name the clean-up looks for, so the kind of file must decide: a symbolic
  // link, a file with two hard links and a folder are all to be left.
  fs::create_symlink(home.root() / "target.txt", out / (own + "1111111111111111.zip.part"));
  fs::create_hard_link(home.root() / "target.txt", out / (own + "2222222222222222.zip.part"));
  fs::create_directories(out / (own + "3333333333333333.zip.part"));

  auto entry = write_backup_zip(snapshot, dest, raw, "0.4.0");
  ASSERT_TRUE(entry) << entry.error();
  // Asks about the name itself. Following a link would report a dangling one as absent although it
  // was still there.
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(out / name))) << name;
  for (const auto& name : look_alikes) EXPECT_EQ(bytes_of(out / name), "the learner's own") << name;
  EXPECT_TRUE(fs::is_symlink(out / (own + "1111111111111111.zip.part")));
  EXPECT_EQ(bytes_of(out / (own + "2222222222222222.zip.part")), "linked to");
  EXPECT_TRUE(fs::is_directory(out / (own + "3333333333333333.zip.part")));
  EXPECT_EQ(bytes_of(home.root() / "target.txt"), "linked to");
}

// Destinations of any length the folder takes are written, and the clean-up
// before an archive takes only the abandoned working files of the same
// destination: a learner's file of their shape stays, and so does the working
// file of a second process writing the same archive, whose write then ends well.
TEST_F(ArchiveTest, AnyNameIsWrittenAndTheCleanUpTakesOnlyAbandonedWorkingFilesOfItsName) {
  const fs::path out = dest.parent_path();
  const auto names = long_file_names(".zip");
  const fs::path default_dest = dest;
  // Sixteen files of 4 MiB make an archive of about 64 MiB, as mp3 entries are stored. That gives
  // the second writer enough work to be stopped before it is done.
  const fs::path big_raw = home.root() / "big-raw";
  constexpr int k_big_files = 16;
  for (int i = 0; i < k_big_files; ++i)
    write_bytes(big_raw / audio_name(static_cast<char>('a' + i)), std::string(4 << 20, static_cast<char>('a' + i)));
  const fs::path second_snapshot = backups / "manual-2025-03-07_121212.db";
  struct Case {
    std::string what;
    fs::path dest;
    std::vector<std::string> others_files;  // stay
    bool abandoned_working_file = false;     // one of dest's own, left by a stopped write: goes
    bool second_writer = false;
  } cases[] = {
      {"a name of 250 bytes", out / names[0], {}, true},
      {"80 Korean syllables", out / names[1], {}, true},
      {"255 bytes cut between characters", out / names[2], {}, true},
      {"a learner's look-alike", default_dest, {"thesis.deadbeefdeadbeef.zip.part", "thesis.zip"}, true},
      {"a second writer's working file", default_dest, {}, false, true},
  };
  // Each case on its own: a failed assertion ends that case only.
  const auto run = [&](const Case& c) {
    fs::remove_all(out);
    fs::create_directories(out);
    fs::remove(snapshot);
    vacuum_into(live, snapshot);
    for (const auto& name : c.others_files) write_bytes(out / name, "the learner's own");
    // new_part_path only makes up a name, and a different one for each call, so this file can't be
    // the one the write below uses. For the long destinations the name is already shortened, and
    // the clean-up has to recognise it by its shortened beginning.
    const fs::path abandoned = new_part_path(c.dest);
    if (c.abandoned_working_file) {
      EXPECT_NO_THROW(write_bytes(abandoned, "half an archive"));
    }

    // Declared outside the block below because the held process must outlive the first writer's
    // run and is resumed only afterwards.
    std::optional<ForkedCall> second;
    fs::path held;
    if (c.second_writer) {
      vacuum_into(live, second_snapshot);
      // The second writer needs a snapshot of its own, since whichever writer finishes first
      // deletes the one it packed.
      second.emplace([&] { return archive_answer(second_snapshot, c.dest, big_raw); });
      auto parts = second->stop_half_way(out);
      ASSERT_EQ(parts.size(), 1u) << "the second writer is held half-way";
      held = parts[0];
    }

    // Runs while the second writer is stopped with its working file open to the clean-up: that
    // file has the destination's own name pattern and must still be there afterwards. The archive
    // has two entries because `raw` was never created.
    auto entry = write_backup_zip(snapshot, c.dest, raw, "0.4.0");
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->name, c.dest.filename().string());
    auto entries = read_zip_with_python(c.dest, true);
    ASSERT_EQ(entries.size(), 2u);
    fs::path unpacked = home.root() / "unpacked.db";
    fs::remove(unpacked);
    write_bytes(unpacked, from_hex(entries[1]["data"]));
    EXPECT_EQ(row_count(unpacked), "200") << "the archive is whole";
    for (const auto& name : c.others_files) EXPECT_EQ(bytes_of(out / name), "the learner's own") << name;
    if (c.abandoned_working_file) {
      EXPECT_FALSE(fs::exists(abandoned)) << abandoned.filename();
    }

    if (second) {
      EXPECT_TRUE(fs::exists(held)) << held.filename();
      // Lets the stopped process go on. Its finished archive then replaces the one written
      // meanwhile, which shows in the entry count: 2 + 16 = 18 instead of 2.
      ASSERT_EQ(kill(second->pid(), SIGCONT), 0);
      EXPECT_EQ(second->answer(), "ok");
      EXPECT_EQ(read_zip_with_python(c.dest).size(), 2u + k_big_files) << "the second write took the name last";
    }
    // Has to come after the second writer has answered, because until then its working file would
    // be counted as left over.
    for (const auto& name : part_files(out))
      EXPECT_TRUE(std::ranges::count(c.others_files, name) == 1) << name << " is left over";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run(c);
  }
}

// The names of an archive's entries that are neither the manifest, the
// database nor an archived audio file.
std::vector<std::string> foreign_entries(const fs::path& archive) {
  std::vector<std::string> foreign;
  for (const auto& entry : read_zip_with_python(archive)) {
    std::string name = entry["name"];
    bool audio = name.starts_with("raw/") && parse_archived_audio_name(std::string_view(name).substr(4));
    if (name != "manifest.json" && name != "vrno.db" && !audio) foreign.push_back(name);
  }
  return foreign;
}

// Recordings stored in a loop by one core while another writes archives of
// the same data folder: every archive succeeds and holds archived audio only,
// however the two interleave.
TEST_F(ArchiveTest, ArchivesWrittenWhileRecordingsAreStored) {
  fs::path data_raw = home.data_dir() / "raw";
  write_bytes(data_raw / "incoming.0123456789abcdef.part", "left in the archive folder by an older version");
  write_bytes(home.data_dir() / "raw-incoming" / "incoming.0123456789abcdef.part", "left by a stop");
  HeadlessClient archiver;
  archiver.call("backup_onedrive_dir");  // answered once the start is done
  EXPECT_FALSE(fs::exists(data_raw / "incoming.0123456789abcdef.part")) << "the start removes it";
  EXPECT_FALSE(fs::exists(home.data_dir() / "raw-incoming" / "incoming.0123456789abcdef.part"));
  // Started only after the two checks above, so the removal they see is the work of the first
  // core's start.
  HeadlessClient recorder;
  std::atomic<bool> done{false};
  std::atomic<int> stored{0};
  std::thread recording([&] {
    for (unsigned n = 0; !done; ++n) {
      // The letter repeats after 26 rounds, so the number is what keeps the recordings different:
      // rounds 0 and 26 both use 'a'.
      std::string wav = "RIFF" + std::string(4, '\0') + "WAVE" + std::to_string(n) + std::string(300000, char('a' + n % 26));
      auto reply = recorder.call_bytes("save_recording", wav);
      if (reply.contains("ok")) ++stored;
      else ADD_FAILURE() << reply;
    }
  });
  // The loop uses EXPECT and not ASSERT: an early return would destroy the thread before it was
  // joined, which ends the whole test program.
  for (int i = 0; i < 12; ++i) {
    fs::remove(snapshot);
    vacuum_into(live, snapshot);
    auto reply = archiver.call("backup_write_zip",
                               {{"snapshot", snapshot.string()}, {"dest", dest.string()}, {"dir", backups.string()}});
    EXPECT_TRUE(reply.contains("ok")) << "archive " << i << ": " << reply;
    EXPECT_EQ(foreign_entries(dest), std::vector<std::string>{}) << "archive " << i;
  }
  // The thread is joined before the folder is walked, so no recording is being stored during the
  // listing.
  done = true;
  recording.join();
  // Without a single stored recording the archives would have met no interleaving, and the checks
  // above would show nothing.
  EXPECT_GT(stored.load(), 0);
  for (const auto& f : fs::directory_iterator(data_raw))
    EXPECT_TRUE(parse_archived_audio_name(f.path().filename().string())) << f.path();
}

// Files that come and go in the audio folder while archives are written: one
// gone before it was read is left out, never a failure of the archive.
TEST_F(ArchiveTest, AFileThatVanishesIsLeftOut) {
  // The other thread uses only the names for 'a' to 'f', so this file is never touched and must be
  // in the last archive.
  write_bytes(raw / audio_name('1'), std::string(200000, '1'));
  std::atomic<bool> done{false};
  std::thread churn([&] {
    for (unsigned n = 0; !done; ++n) {
      // Whole when it appears, as the audio store's files are.
      fs::path file = raw / audio_name(static_cast<char>('a' + n % 6));
      // The file is written outside the audio folder and then renamed into it. It stays there for
      // about 2 milliseconds, so it can disappear between the archive's listing and its reading.
      write_bytes(home.root() / "churn.tmp", std::string(50000, 'x'));
      fs::rename(home.root() / "churn.tmp", file);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  });
  for (int i = 0; i < 20; ++i) {
    fs::remove(snapshot);
    vacuum_into(live, snapshot);
    auto entry = write_backup_zip(snapshot, dest, raw, "0.4.0");
    // The streamed text is evaluated only when the check fails, so error() isn't called on a
    // result that holds a value.
    EXPECT_TRUE(entry) << "archive " << i << ": " << entry.error();
  }
  done = true;
  churn.join();
  auto entries = read_zip_with_python(dest);
  bool kept = false;
  for (const auto& e : entries) kept |= e["name"] == "raw/" + audio_name('1');
  EXPECT_TRUE(kept) << "the file that stayed is packed";
  // folder_files gives an empty map for a missing folder too, so this holds whether "raw-incoming"
  // was emptied or isn't there.
  EXPECT_EQ(folder_files(home.root() / "raw-incoming"), (std::map<std::string, std::string>{}))
      << "the archive's hold on the files is let go";
}

}  // namespace
}  // namespace quarrow::testing
