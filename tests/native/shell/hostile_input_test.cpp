// Hostile input through a real quarrow-headless: huge and deeply nested
// lines, FIFOs where files are expected, wrong-typed arguments, relative and
// NUL paths, and zip archives whose entries share their bytes. Every line is
// answered with its id in bounded time, the host keeps serving and ends at the
// end of its input, and the data folder is left as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sets/set_file_fixtures.h"
#include "support/headless_client.h"
#include "support/temp_home.h"

namespace quarrow {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HeadlessClient;

// A bound that a hang or work growing with the square of the input misses by
// far, while a sanitizer build on a loaded two-core machine stays well inside.
constexpr int k_reply_within_ms = 20000;

// nested(2) is "[[]]". The brackets balance, so the text is valid JSON and depth is the only
// ground for refusing it.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// many_members(2) gives {"m0":0,"m1":1}. The closing brace overwrites the last comma, so count
// must be at least 1; with 0 it would overwrite the opening brace.
std::string many_members(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text.back() = '}';
  return text;
}

// Zip numbers are little-endian, so the low byte goes first: 0x21 becomes the bytes 21 00. Bits
// above the lowest 16 are dropped.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so 0x04034b50 comes out as 50 4B 03 04, the "PK" signature of a local header.
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// One stored entry and a directory record for each name, every record
// pointing at that one entry's bytes.
std::string overlapping_zip(const std::vector<std::string>& names, const std::string& data) {
  // The checksum is the true one for the data, so every record passes a CRC check and the shared
  // bytes are what is left to object to.
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  // The run of fields that a local header and a directory record have in common, in the same
  // order. Writing both through one lambda keeps them in agreement on checksum, sizes and date.
  auto fields = [&](std::string& s, const std::string& name) {
    put16(s, 20);
    put16(s, 0);
    put16(s, 0);  // stored
    put16(s, 0);
    // DOS date 0x21 is 1 << 5 | 1: month 1, day 1, with 0 years added to 1980.
    put16(s, 0x21);
    put32(s, crc);
    // Compressed size, then uncompressed size. They are equal because the data is stored.
    put32(s, static_cast<std::uint32_t>(data.size()));
    put32(s, static_cast<std::uint32_t>(data.size()));
    put16(s, static_cast<std::uint32_t>(name.size()));
    put16(s, 0);
  };
  std::string out;
  put32(out, 0x04034b50);
  // The single local header bears the first name only, so the later directory records point at an
  // entry with a different name.
  fields(out, names.front());
  out += names.front() + data;
  std::string central;
  for (const auto& name : names) {
    put32(central, 0x02014b50);
    // Directory records have one more version field than local headers, ahead of the shared run.
    put16(central, 20);
    fields(central, name);
    // Comment length, disk number and internal attributes, followed by the 32-bit external
    // attributes.
    for (int i = 0; i < 3; ++i) put16(central, 0);
    put32(central, 0);
    put32(central, 0);  // the one entry's offset
    central += name;
  }
  // Taken before the directory is appended, while the size of out is still the position where the
  // directory begins.
  auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  // Two 16-bit disk numbers, both zero, written as one 32-bit value.
  put32(out, 0);
  // The record count for this disk and then for the whole archive. Each field has 16 bits, so
  // names must stay below 65536.
  put16(out, static_cast<std::uint32_t>(names.size()));
  put16(out, static_cast<std::uint32_t>(names.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

// Every file and folder under `root` with its content.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    // Whatever is not a regular file gets the marker and is not opened, as reading a FIFO without
    // a writer would block. The map orders its keys, so two pictures compare equal whatever order
    // the directory was walked in.
    tree[name] = entry.is_regular_file() ? testing::read_bytes(entry.path()) : "<folder>";
  }
  return tree;
}

// args_json is spliced in as it stands, so very deep or oddly typed arguments go out without being
// parsed here first. request(1, "x", "{}") gives {"id":1,"cmd":"x","args":{}}.
std::string request(long id, const std::string& cmd, const std::string& args_json) {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":)" + json(cmd).dump() + R"(,"args":)" + args_json + "}";
}

std::string args_of(const json& args) { return args.dump(); }

void make_database(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // SQLite writes nothing to a new file until something is stored, so without the table the
  // snapshot would be an empty file and not a database.
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = home_.root() / "outside";
    fs::create_directories(files_);
    fifo_ = files_ / "pipe";
    // Nothing ever opens the other end, so a plain blocking open for reading would wait forever. A
    // host that opens it that way runs into the reply limit.
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }

  // What a case sends and what its reply must hold: an exact error text, or
  // any error, or any success.
  struct Case {
    std::string what;
    std::string line;
    // Null where the host cannot be expected to recover an id from the line.
    json id;
    std::string error;  // "" with `any_error`: whatever the text
    bool any_error = false;
    bool ok = false;
  };

  // Checks one case: ok wins over any_error, and the exact text is compared only when neither is
  // set. A throw while waiting for the reply leaves this helper but not the caller's loop, so the
  // remaining cases still run.
  void expect_answered(HeadlessClient& core, const Case& c) {
    SCOPED_TRACE(c.what);
    json reply;
    ASSERT_NO_THROW(reply = core.send_raw_request(c.line, c.id, k_reply_within_ms));
    // The dump is cut to 300 characters because a reply may be very long.
    EXPECT_EQ(reply["id"], c.id) << reply.dump().substr(0, 300);
    if (c.ok) {
      EXPECT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 300);
    } else if (c.any_error) {
      EXPECT_TRUE(reply.contains("err")) << reply.dump().substr(0, 300);
    } else {
      // The fallback text makes a reply without err fail with a readable message.
      EXPECT_EQ(reply.value("err", std::string("<no error>")), c.error);
    }
  }

  std::string path_of(const std::string& name, const std::string& bytes) {
    fs::path path = files_ / name;
    testing::write_bytes(path, bytes);
    return path.string();
  }

  testing::TempHome home_;
  fs::path files_;
  fs::path fifo_;
};

TEST_F(HostileInput, EveryLineIsAnsweredWithItsIdAndNothingInTheDataFolderChanges) {
  // Far beyond the limit of 128 levels. The same text is used as args, as an id and inside a
  // manifest, since each place is reached by its own path through the host.
  const std::string deep = nested(100000);
  const std::string too_deep = "JSON nested deeper than 128 levels";
  const std::string test_json = R"({"title":"t"})";

  const std::string deep_manifest_set = path_of(
      "deep.vrno", testing::raw_zip({{"manifest.json", R"({"format":1,"x":)" + deep + "}"}, {"test.json", test_json}}));
  // Parsed whole, then refused: it has 200,000 members but no "format".
  const std::string wide_manifest_set =
      path_of("wide.vrno", testing::raw_zip({{"manifest.json", many_members(200000)}, {"test.json", test_json}}));
  // Three records share one 12-byte entry. Its content is a sound manifest with a known format, so
  // the refusal has to come from the layout.
  const std::string overlapping_set =
      path_of("overlap.vrno", overlapping_zip({"manifest.json", "test.json", "tests/1.json"}, R"({"format":1})"));
  std::vector<std::string> backup_names{"vrno.db"};
  // Ten well-formed audio names join the database name, which makes eleven records for a single
  // entry.
  for (char c : std::string("0123456789")) backup_names.push_back("raw/aud-" + std::string(32, c) + ".wav");
  // The explicit length 16 keeps the NUL that ends the SQLite header. With 65536 filler bytes the
  // data comes to 65552 bytes that begin like a database.
  std::string database_like = std::string("SQLite format 3\0", 16) + std::string(1 << 16, 'x');
  const std::string overlapping_backup = path_of("overlap.zip", overlapping_zip(backup_names, database_like));
  fs::create_directories(files_ / "backups");
  // Bears the name of an automatic snapshot and sits in the folder that backup_list_auto is given;
  // the listing must succeed without blocking on it.
  ASSERT_EQ(::mkfifo((files_ / "backups" / "auto-2026-01-02.db").c_str(), 0600), 0);
  const std::string fifo = fifo_.string();
  ASSERT_EQ(::mkfifo((files_ / "dest-pipe").c_str(), 0600), 0);
  const std::string backups = (files_ / "backups").string();
  const std::string fifo_snapshot = (files_ / "backups" / "manual-2026-01-02_101010.db").string();
  ASSERT_EQ(::mkfifo(fifo_snapshot.c_str(), 0600), 0);
  // A real database beside the FIFO snapshot, so that writing the archive can succeed and the FIFO
  // at the destination is the only unusual part of that case.
  const std::string snapshot = (files_ / "backups" / "manual-2026-01-02_101011.db").string();
  make_database(snapshot);
  // Joined as std::string, so the NUL stays inside the path; read as a C string it would end at
  // "/tmp/a".
  const std::string nul_path = std::string("/tmp/a") + '\0' + "b";
  // A snapshot name that the system would read as "keep" must not remove that file.
  fs::create_directories(files_ / "snapshots");
  std::ofstream(files_ / "snapshots" / "keep") << "kept";
  const std::string nul_snapshot = std::string("keep") + '\0' + ".db";

  HeadlessClient core;
  // The audio archive folder is made by the first set-file call; take the
  // data folder's picture after it.
  ASSERT_TRUE(core.call("package_read", {{"path", (files_ / "missing.vrno").string()}}).contains("err"));
  const auto data_before = tree_of(home_.data_dir());

  // Every id that is not null is used once, so a late reply to one case cannot pass for the reply
  // to another.
  const std::vector<Case> cases = {
      {"200,000 members in args", request(1, "package_read", many_members(200000)), 1,
       "invalid args `path` for command `package_read`: command package_read missing required key path"},
      {"100,000 levels in args", request(2, "package_read", deep), 2, "not a request: " + too_deep},
      {"100,000 levels in args before the id", R"({"cmd":"package_read","args":)" + deep + R"(,"id":3})", 3,
       "not a request: " + too_deep},
      {"100,000 levels in the id", R"({"id":)" + deep + R"(,"cmd":"take_opened_files"})", nullptr,
       "not a request: " + too_deep},
      {"100,000 levels in a set file's manifest", request(4, "package_read", args_of({{"path", deep_manifest_set}})), 4,
       "manifest.json이 올바르지 않습니다."},
      {"200,000 members in a set file's manifest", request(5, "package_read", args_of({{"path", wide_manifest_set}})),
       5, "이 앱이 모르는 세트 파일 형식입니다. 앱을 업데이트해 주십시오."},
      {"a set file whose entries share their bytes",
       request(6, "package_read", args_of({{"path", overlapping_set}})), 6,
       "세트 파일이 손상되었습니다: 파일의 목록과 내용이 서로 맞지 않습니다."},
      {"a backup whose entries share their bytes",
       request(7, "restore_prepare", args_of({{"source", overlapping_backup}})), 7,
       "백업 파일이 손상되었습니다: 파일의 목록과 내용이 서로 맞지 않습니다."},
      {"FIFO as a set file", request(10, "package_read", args_of({{"path", fifo}})), 10, "lintaVARNO 세트 파일이 아닙니다."},
      {"FIFO as a backup", request(11, "restore_prepare", args_of({{"source", fifo}})), 11,
       "lintaVARNO 백업 파일(.zip 또는 .db)이 아닙니다."},
      {"FIFO as a snapshot",
       request(12, "backup_write_zip",
               args_of({{"snapshot", fifo_snapshot}, {"dest", files_ / "b.zip"}, {"dir", backups}})),
       12, "데이터베이스 사본을 만들지 못했습니다."},
      {"FIFO as a backup folder", request(13, "backup_check_dir", args_of({{"path", fifo}})), 13, "", true},
      {"FIFO named as a snapshot in the backup folder",
       request(14, "backup_list_auto", args_of({{"dir", files_ / "backups"}})), 14, "", false, true},
      {"FIFO as an archive's destination, replaced when the archive is complete",
       request(15, "backup_write_zip", args_of({{"snapshot", snapshot}, {"dest", files_ / "dest-pipe"}, {"dir", backups}})),
       15, "", false, true},
      {"FIFO as the folder of snapshots", request(16, "backup_prune_auto", args_of({{"dir", fifo}})), 16, "", false, true},
      {"dialog answer not a path", request(20, "headless|dialog", args_of({{"answer", 5}})), 20,
       "invalid args `answer` for command `headless|dialog`: expected a path, a list of paths or null"},
      {"dialog answer list with a number", request(21, "headless|dialog", args_of({{"answer", {"/a", 1}}})), 21,
       "invalid args `answer` for command `headless|dialog`: expected a path, a list of paths or null"},
      {"dialog arguments not an object", request(22, "headless|dialog", "[1]"), 22, "", true},
      {"second launch args not a list", request(23, "headless|second_launch", args_of({{"args", "x.vrno"}})), 23, "",
       true},
      {"second launch args with a number", request(24, "headless|second_launch", args_of({{"args", {1}}})), 24, "", true},
      {"second launch cwd not a text", request(25, "headless|second_launch", args_of({{"args", json::array()}, {"cwd", 5}})),
       25, "", true},
      {"second launch with a bytes body", R"({"id":26,"cmd":"headless|second_launch","bytes":"AA=="})", 26, "", true},
      {"relative backup folder", request(30, "backup_check_dir", args_of({{"path", "hostile-relative/dir"}})), 30,
       "invalid args `path` for command `backup_check_dir`: expected an absolute path, got \"hostile-relative/dir\""},
      {"NUL in a backup folder", request(31, "backup_check_dir", args_of({{"path", nul_path}})), 31,
       "invalid args `path` for command `backup_check_dir`: the path holds a NUL byte"},
      {"relative set file", request(32, "package_read", args_of({{"path", "a.vrno"}})), 32,
       "invalid args `path` for command `package_read`: expected an absolute path, got \"a.vrno\""},
      {"NUL in a backup source", request(33, "restore_prepare", args_of({{"source", nul_path}})), 33,
       "invalid args `source` for command `restore_prepare`: the path holds a NUL byte"},
      {"relative snapshot folder", request(34, "backup_snapshot_path", args_of({{"name", "x.db"}, {"dir", "rel"}})), 34,
       "invalid args `dir` for command `backup_snapshot_path`: expected an absolute path, got \"rel\""},
      {"NUL in a snapshot name",
       request(35, "backup_snapshot_path", args_of({{"name", nul_snapshot}, {"dir", files_ / "snapshots"}})), 35,
       "잘못된 백업 이름입니다."},
      {"separator in a snapshot name",
       request(36, "backup_snapshot_path", args_of({{"name", "../keep.db"}, {"dir", files_ / "snapshots"}})), 36,
       "잘못된 백업 이름입니다."},
      {"cmd of the wrong type", R"({"id":40,"cmd":7})", 40, "", true},
      {"no cmd", R"({"id":41})", 41, "", true},
  };
  // All cases go through one host process in turn, so harm done by one line shows in the cases
  // after it.
  for (const auto& c : cases) expect_answered(core, c);

  EXPECT_EQ(core.call("take_opened_files")["ok"], json::array()) << "the host keeps serving";
  EXPECT_EQ(core.finish(), 0);
  // Compared after finish(), when the process has ended and can no longer write to the folder.
  EXPECT_EQ(tree_of(home_.data_dir()), data_before);
  EXPECT_FALSE(fs::exists("hostile-relative")) << "nothing is made under the working folder";
  // The finished archive took the FIFO's place. Writing into the FIFO would have left it a FIFO,
  // and this check would fail.
  EXPECT_TRUE(fs::is_regular_file(files_ / "dest-pipe"));
  EXPECT_EQ(testing::read_bytes(files_ / "snapshots" / "keep"), "kept");
}

}  // namespace
}  // namespace quarrow
