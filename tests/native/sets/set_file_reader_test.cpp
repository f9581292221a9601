/*
 * Builds small zip files in memory, with honest or false headers, and checks what read_set_file
 * makes of them: the manifest, the set texts in number order and the media names, or one Korean
 * error. Most tests go through the fixture, which writes the entries to set.vrno and reads them
 * back with a separate archive folder as the place for audio. That folder is then listed to prove
 * what was stored or that nothing was. Entry order matters throughout, because the error reported
 * is that of the first bad entry.
 */
#include "sets/set_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "set_file_fixtures.h"
#include "support/learner_text.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

// Format 5 is the highest that ManifestFormats below finds accepted; 6 is refused.
const std::string k_manifest = R"({"format":5,"title":"모의고사"})";
const std::string k_set = R"({"title":"A","passages":[]})";
const std::string k_not_a_set_file = "lintaVARNO 세트 파일이 아닙니다.";
const std::string k_unknown_format = "이 앱이 모르는 세트 파일 형식입니다. 앱을 업데이트해 주십시오.";
// A prefix only: the tests append the sentence that says what is wrong.
const std::string k_damaged = "세트 파일이 손상되었습니다: ";

// Gives each test its own home folder and an empty archive folder, plus helpers that turn a list
// of raw entries into a read result or a plain string to compare.
class SetFileReaderTest : public ::testing::Test {
 protected:
  // The archive is a subfolder, apart from set.vrno, so a listing of it shows only stored media.
  void SetUp() override {
    archive_ = home_.root() / "raw";
    std::filesystem::create_directories(archive_);
  }

  // Each call uses the same set.vrno path, but archive_ is not emptied in between: a later call in
  // the same test meets the audio an earlier one stored.
  Result<SetFileContents> read(const std::vector<RawEntry>& entries, const SetFileLimits& limits = {}) {
    auto path = home_.root() / "set.vrno";
    write_bytes(path, raw_zip(entries));
    return read_set_file(path, archive_, limits);
  }

  // Success becomes "(read)", which lets one table mix accepted and refused files and compare them
  // all as strings.
  std::string error_of(const std::vector<RawEntry>& entries, const SetFileLimits& limits = {}) {
    auto result = read(entries, limits);
    return result ? std::string("(read)") : result.error();
  }

  TempHome home_;
  std::filesystem::path archive_;
};

// The set texts here are plain words, not JSON, and still come through: the reader hands them on
// without parsing them. Only the manifest has to parse.
TEST_F(SetFileReaderTest, OrdersSetsByNumberAndStoresMedia) {
  std::string audio = fake_mp3(5000, 1);
  std::string name = audio_name_of(audio, "mp3");
  auto result = read({
      {"manifest.json", k_manifest, 8},
      {"tests/2.json", "two", 8},
      {"test.json", "zero"},
      {"tests/10.json", "ten"},
      {"tests/+3.json", "three"},
      {"tests/0.json", "zero again"},
      {"tests/readme.txt", "skipped"},
      {"notes.json", "skipped"},
      {"media/", ""},
      {"media/" + name, audio},
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->manifest, Json::parse(k_manifest));
  // The order is numeric: test.json counts as 0, then come 0, 2, +3 and 10. Sorting by name would
  // put 10 before 2. The two zeros stay in the order they have in the file.
  EXPECT_EQ(result->tests, (std::vector<std::string>{"zero", "zero again", "two", "three", "ten"}));
  EXPECT_EQ(result->media, std::vector<std::string>{name});
  EXPECT_EQ(read_bytes(archive_ / name), audio);
  // The skipped entries and the "media/" folder entry leave nothing in the archive.
  EXPECT_EQ(folder_names(archive_), std::vector<std::string>{name});

  Json reply = to_json(*result);
  EXPECT_EQ(reply["tests"].size(), 5u);
  EXPECT_EQ(reply["media"][0], name);
  EXPECT_EQ(reply["manifest"]["format"], 5);
}

TEST_F(SetFileReaderTest, SetEntryNames) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // The number must fit 32 unsigned bits: 4294967295 passes and 4294967296 does not. A leading
  // plus is allowed, a minus is not. A bad name ending in .json under tests/ is an error, whereas
  // tests/readme.txt in the test above is merely skipped.
  for (const Case& c : std::vector<Case>{{"tests/007.json", true},
                                         {"tests/4294967295.json", true},
                                         {"tests/+0.json", true},
                                         {"tests/4294967296.json", false},
                                         {"tests/-3.json", false},
                                         {"tests/x.json", false},
                                         {"tests/.json", false},
                                         {"tests/+.json", false},
                                         {"tests/1 .json", false},
                                         {"tests/a/1.json", false}}) {
    // The entry under test is the only set in the file, so "(read)" also proves that it was
    // counted as one.
    auto error = error_of({{"manifest.json", k_manifest}, {c.name, k_set}});
    EXPECT_EQ(error, c.accepted ? "(read)" : "세트 파일 안의 이름이 올바르지 않습니다: " + c.name) << c.name;
  }
}

TEST_F(SetFileReaderTest, ManifestFormats) {
  struct Case {
    std::string manifest;
    std::string error;
  };
  // 200 nested arrays are well-formed JSON but too deep for the parser, so the manifest is told as
  // malformed even though its format is 1.
  std::string deep = R"({"format":1,"x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  // Two errors are kept apart. Text that does not parse is a malformed manifest; JSON that parses
  // but has no integer format from 1 to 5 is an unknown format, including 1.0, "1" and a root that
  // is an array. Extra members are ignored.
  for (const Case& c : std::vector<Case>{{R"({"format":1})", "(read)"},
                                         {R"({"format":5,"extra":[1,2]})", "(read)"},
                                         {R"({"format":0})", k_unknown_format},
                                         {R"({"format":6})", k_unknown_format},
                                         {R"({"format":1.0})", k_unknown_format},
                                         {R"({"format":-1})", k_unknown_format},
                                         {R"({"format":"1"})", k_unknown_format},
                                         {R"({"title":"no format"})", k_unknown_format},
                                         {R"([1])", k_unknown_format},
                                         {R"({"format":1)", "manifest.json이 올바르지 않습니다."},
                                         {"", "manifest.json이 올바르지 않습니다."},
                                         {deep, "manifest.json이 올바르지 않습니다."}}) {
    EXPECT_EQ(error_of({{"manifest.json", c.manifest}, {"test.json", k_set}}), c.error) << c.manifest;
  }
}

TEST_F(SetFileReaderTest, LaterManifestReplacesEarlierAndBadLaterOneFails) {
  // Each manifest is checked as it is met and the last one is kept, so a good first manifest does
  // not excuse a bad later one.
  auto result = read({{"manifest.json", R"({"format":1})"}, {"test.json", k_set}, {"manifest.json", R"({"format":2})"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->manifest["format"], 2);
  EXPECT_EQ(error_of({{"manifest.json", R"({"format":1})"}, {"test.json", k_set}, {"manifest.json", R"({"format":6})"}}),
            k_unknown_format);
}

TEST_F(SetFileReaderTest, MissingParts) {
  EXPECT_EQ(error_of({{"test.json", k_set}}), "세트 파일에 manifest.json이 없습니다.");
  // The set check comes first.
  EXPECT_EQ(error_of({{"readme.txt", "hello"}}), "세트 파일에 시험 내용이 없습니다.");
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}}), "세트 파일에 시험 내용이 없습니다.");
}

TEST_F(SetFileReaderTest, FilesThatAreNoSetFiles) {
  auto missing = read_set_file(home_.root() / "absent.vrno", archive_);
  ASSERT_FALSE(missing);
  // The text after the colon is the same sentence io_error_text gives for ENOENT.
  EXPECT_EQ(missing.error(), "세트 파일을 열 수 없습니다: 파일이나 폴더가 없습니다.");

  for (const std::string& bytes : {std::string(), std::string("just some text\n"), std::string(100, '\0')}) {
    auto path = home_.root() / "fake.vrno";
    write_bytes(path, bytes);
    auto result = read_set_file(path, archive_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), k_not_a_set_file) << bytes.size() << " bytes";
  }
}

TEST_F(SetFileReaderTest, EntryCountLimitComesBeforeAnyEntryIsOpened) {
  // An encrypted first entry cannot be opened; the count is checked first.
  std::vector<RawEntry> entries{{"locked.bin", "x", 0, std::nullopt, std::nullopt, 1}};
  entries.push_back({"manifest.json", k_manifest});
  entries.push_back({"test.json", k_set});
  while (entries.size() < 301) entries.push_back({"other/" + std::to_string(entries.size()) + ".txt", "x"});
  // There are 301 entries, one more than allowed. An error about the locked entry here would mean
  // that it was opened before the count was checked.
  EXPECT_EQ(error_of(entries), "세트 파일 안에 파일이 너무 많습니다.");

  // Removing the locked entry leaves exactly 300, which is still accepted.
  entries.erase(entries.begin());
  ASSERT_EQ(entries.size(), 300u);
  EXPECT_EQ(error_of(entries), "(read)");
}

TEST_F(SetFileReaderTest, EntriesThatCannotBeOpened) {
  // The names locked.bin and odd.bin mean nothing to the reader, yet an entry it cannot open fails
  // the whole file. Neither file has a set, so this error also comes before the one for missing
  // contents.
  const std::string unsupported = "세트 파일을 읽지 못했습니다: 이 앱이 풀 수 없는 방식으로 압축되었거나 암호가 걸려 있습니다.";
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}, {"locked.bin", "x", 0, std::nullopt, std::nullopt, 1}}), unsupported);
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}, {"odd.bin", "x", 97}}), unsupported);
}

TEST_F(SetFileReaderTest, JsonEntrySizes) {
  const std::uint32_t limit = 8u << 20;
  // The quotes overwrite the first and last letter instead of being added, so the text is exactly
  // 8388608 bytes and sits on the limit. One more space, as in the last case, goes past it.
  std::string exact(limit, 'a');  // a JSON text of `limit` bytes
  exact.front() = exact.back() = '"';
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}, {"test.json", exact, 8}}), "(read)");
  // Declared too big: refused before the data are read (the CRC is wrong, too).
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}, {"tests/1.json", "{}", 0, 1234, 9u << 20}}),
            "세트 파일 안의 tests/1.json이(가) 너무 큽니다.");
  // Declared small, inflates past the limit: stopped while reading.
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}, {"tests/1.json", exact + " ", 8, std::nullopt, 100}}),
            "세트 파일 안의 tests/1.json이(가) 너무 큽니다.");
}

TEST_F(SetFileReaderTest, TotalJsonTextOfOneFileIsBounded) {
  // Each text is below the 8 MiB limit for one entry, so only the total can refuse it. Four make
  // 28 MiB and pass; the fifth would make 35 MiB.
  std::string seven(7u << 20, ' ');
  std::vector<RawEntry> entries{{"manifest.json", k_manifest}};
  for (int n = 1; n <= 4; ++n) entries.push_back({"tests/" + std::to_string(n) + ".json", seven, 8});
  EXPECT_EQ(error_of(entries), "(read)");  // 28 MiB and a bit
  entries.push_back({"tests/5.json", seven, 8});
  // This small entry comes after the one that crosses the bound; the error must name tests/5.json,
  // not the last entry.
  entries.push_back({"tests/6.json", "{}"});
  EXPECT_EQ(error_of(entries), "세트 파일 안의 tests/5.json이(가) 너무 큽니다.");
}

TEST_F(SetFileReaderTest, MediaSizes) {
  std::string audio = fake_mp3(3000, 2);
  std::string name = audio_name_of(audio, "mp3");
  // The real data are 3000 bytes; the declared size of 104857601, one past 100 MiB, is enough for
  // a refusal.
  EXPECT_EQ(error_of({{"manifest.json", k_manifest},
                      {"test.json", k_set},
                      {"media/" + name, audio, 0, std::nullopt, (100u << 20) + 1}}),
            "세트 파일 안의 media/" + name + "이(가) 너무 큽니다.");
  EXPECT_FALSE(std::filesystem::exists(archive_ / name));

  // The total bound names the entry that crosses it; audio stored before stays.
  SetFileLimits small;
  // One entry of 3000 bytes fits within 5000, and the second brings the total to 6000.
  small.max_media_total = 5000;
  std::string second = fake_mp3(3000, 3);
  std::string second_name = audio_name_of(second, "mp3");
  EXPECT_EQ(error_of({{"manifest.json", k_manifest},
                      {"test.json", k_set},
                      {"media/" + name, audio},
                      {"media/" + second_name, second}},
                     small),
            "세트 파일 안의 media/" + second_name + "이(가) 너무 큽니다.");
  EXPECT_EQ(folder_names(archive_), std::vector<std::string>{name});
}

TEST_F(SetFileReaderTest, MediaOfExactlyTheLimitIsStored) {
  // 104857600 bytes, exactly the limit that MediaSizes exceeds by one.
  std::string audio = fake_mp3(100u << 20, 4);
  std::string name = audio_name_of(audio, "mp3");
  auto result = read({{"manifest.json", k_manifest}, {"test.json", k_set}, {"media/" + name, audio}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(std::filesystem::file_size(archive_ / name), 100u << 20);
}

TEST_F(SetFileReaderTest, DamagedEntriesLeaveNothingBehind) {
  std::string audio = fake_mp3(4000, 5);
  std::string name = audio_name_of(audio, "mp3");
  std::string altered = audio;
  // The name was taken from the unaltered audio, while raw_zip computes a matching CRC for the
  // altered bytes. Only the comparison of content with name can catch this entry; when the CRC is
  // wrong too, the CRC error is the one reported.
  altered[100] ^= 0x01;
  const std::string bad_crc = k_damaged + "내용이 기록된 검사값과 맞지 않습니다.";
  const std::string inconsistent = k_damaged + "파일의 목록과 내용이 서로 맞지 않습니다.";
  struct Case {
    std::string what;
    RawEntry entry;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"altered bytes", {"media/" + name, altered}, "세트 파일 안의 " + name + "이(가) 손상되었거나 바뀌었습니다."},
           {"bad CRC", {"media/" + name, audio, 0, 0xDEADBEEF}, bad_crc},
           {"bad CRC, deflated", {"media/" + name, audio, 8, 0xDEADBEEF}, bad_crc},
           {"declared shorter than real", {"media/" + name, audio, 8, std::nullopt, 3000}, inconsistent},
           {"declared longer than real", {"media/" + name, audio, 8, std::nullopt, 5000}, inconsistent},
           {"declared shorter, stored", {"media/" + name, audio, 0, std::nullopt, 3000}, inconsistent},
           {"declared longer, stored", {"media/" + name, audio, 0, std::nullopt, 5000}, inconsistent},
           {"altered bytes and bad CRC, stored", {"media/" + name, altered, 0, 0xDEADBEEF}, bad_crc},
           {"JSON with bad CRC", {"tests/1.json", k_set, 8, 7}, bad_crc},
       }) {
    // There is no set in the media rows, so an entry whose damage went unnoticed would still fail,
    // but with the error for missing contents.
    EXPECT_EQ(error_of({{"manifest.json", k_manifest}, c.entry}), c.error) << c.what;
    EXPECT_TRUE(folder_names(archive_).empty()) << c.what;
  }
}

// Set files come from other learners: one damaged on its way is told in
// Korean alone, by what is wrong with it; the zip library's words go to
// standard error.
TEST_F(SetFileReaderTest, DamagedSetFilesAreToldInKoreanAlone) {
  std::string audio = fake_mp3(20000, 10);
  const std::string whole = raw_zip({{"media/" + audio_name_of(audio, "mp3"), audio, 8},
                                     {"manifest.json", k_manifest, 8},
                                     {"test.json", k_set, 8}});
  // raw_zip writes a local header of 30 bytes and then the name, so this is the offset of the
  // first compressed byte of the first entry.
  const std::size_t deflated_data = 30 + ("media/" + audio_name_of(audio, "mp3")).size();
  std::string bad_block = whole;
  bad_block[deflated_data] = '\xFF';  // a final block of the reserved type
  struct Case {
    std::string what, bytes, error;
  };
  // Cutting 30 bytes removes the 22-byte end record and the last 8 bytes of the directory. The
  // entries before it are whole, yet the file is told as cut short, not as something other than a
  // set file.
  for (const Case& c : std::vector<Case>{
           {"compressed data that does not inflate", bad_block, k_damaged + "압축된 내용을 풀 수 없습니다."},
           {"cut short", whole.substr(0, whole.size() / 2), k_damaged + "파일이 중간에 잘려 있습니다."},
           {"cut inside its directory", whole.substr(0, whole.size() - 30), k_damaged + "파일이 중간에 잘려 있습니다."},
       }) {
    auto path = home_.root() / "damaged.vrno";
    write_bytes(path, c.bytes);
    ::testing::internal::CaptureStderr();
    auto result = read_set_file(path, archive_);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    EXPECT_FALSE(has_latin_letter(result.error())) << c.what;
    EXPECT_FALSE(logged.empty()) << c.what << ": the library's words go to standard error";
    EXPECT_TRUE(folder_names(archive_).empty()) << c.what;
  }
}

TEST_F(SetFileReaderTest, MediaNamesThatAreNotArchivedNamesAreSkipped) {
  std::string audio = fake_mp3(1000, 6);
  std::string name = audio_name_of(audio, "mp3");
  std::string upper = name;
  // Positions 4 to 35 are the 32 characters between the prefix and the extension; only their
  // letter case changes.
  for (std::size_t i = 4; i < 36; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  // A name with no letters in that stretch would come out unchanged and the case would test
  // nothing.
  ASSERT_NE(upper, name);
  std::string wrong_kind = name.substr(0, 36) + ".flac";
  // The contents "not even audio" would fail verification under a media name, so a successful read
  // shows that these entries were passed over by name alone.
  auto result = read({{"manifest.json", k_manifest},
                      {"test.json", k_set},
                      {"media/" + upper, "not even audio"},
                      {"media/" + wrong_kind, "not even audio"},
                      {"media/sub/" + name, audio}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->media.empty());
  EXPECT_TRUE(folder_names(archive_).empty());
}

TEST_F(SetFileReaderTest, KnownMediaIsVerifiedNotRewrittenAndLeftoversAreReplaced) {
  std::string audio = fake_mp3(6000, 7);
  std::string name = audio_name_of(audio, "mp3");
  // The audio is in the archive before the read, as if an earlier set file had brought it.
  write_bytes(archive_ / name, audio);
  struct stat before {};
  ASSERT_EQ(::stat((archive_ / name).c_str(), &before), 0);

  std::vector<RawEntry> entries{{"manifest.json", k_manifest}, {"test.json", k_set}, {"media/" + name, audio},
                                {"media/" + name, audio}};
  auto result = read(entries);
  ASSERT_TRUE(result) << result.error();
  // A repeated entry is listed again, though the archive holds one file.
  EXPECT_EQ(result->media, (std::vector<std::string>{name, name}));
  struct stat after {};
  ASSERT_EQ(::stat((archive_ / name).c_str(), &after), 0);
  // A new file renamed into place would have another inode, and a rewrite in place would move the
  // modification time; both must stay as they were.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // A known name with altered content in the file is still refused.
  std::string altered = audio;
  // The good copy in the archive does not stand in for the entry's bytes: they are checked even
  // when the name is already known.
  altered[10] ^= 0x40;
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}, {"media/" + name, altered}}),
            "세트 파일 안의 " + name + "이(가) 손상되었거나 바뀌었습니다.");

  // A truncated file under the name is what an interrupted write leaves: replaced.
  write_bytes(archive_ / name, audio.substr(0, 1000));
  ASSERT_TRUE(read(entries));
  EXPECT_EQ(read_bytes(archive_ / name), audio);
  // Replacing the short file leaves no working file beside it.
  EXPECT_EQ(folder_names(archive_), std::vector<std::string>{name});
}

TEST_F(SetFileReaderTest, JsonEntriesMustBeUtf8) {
  // The byte C3 opens a two-byte sequence, but 28 is not a continuation byte. In the manifest
  // below, FF can never occur in UTF-8; that error differs from the one for malformed JSON.
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}, {"tests/4.json", "{\"title\":\"\xC3\x28\"}"}}),
            "tests/4.json이(가) 올바르지 않습니다.");
  EXPECT_EQ(error_of({{"manifest.json", "{\"format\":1,\"t\":\"\xFF\"}"}, {"test.json", k_set}}),
            "manifest.json이(가) 올바르지 않습니다.");
}

TEST_F(SetFileReaderTest, FirstBadEntryHidesLaterProblems) {
  // The same two faults appear in both orders here and in the next check, and each time the
  // earlier entry decides the error.
  EXPECT_EQ(error_of({{"tests/x.json", k_set}, {"manifest.json", R"({"format":9})"}}),
            "세트 파일 안의 이름이 올바르지 않습니다: tests/x.json");
  EXPECT_EQ(error_of({{"manifest.json", R"({"format":9})"}, {"tests/x.json", k_set}}), k_unknown_format);

  // Media are checked on helper threads; an altered one still wins over a later bad entry.
  std::string audio = fake_mp3(300000, 8);
  // The name has to be taken before the byte is flipped, or it would match the altered audio.
  std::string name = audio_name_of(audio, "mp3");
  audio[200000] ^= 0x10;
  // The later set declares a wrong CRC. Reading it may well end before the audio has been checked,
  // yet the error must follow entry order, not the order in which the checks finish.
  EXPECT_EQ(error_of({{"manifest.json", k_manifest}, {"media/" + name, audio}, {"tests/1.json", k_set, 0, 99}}),
            "세트 파일 안의 " + name + "이(가) 손상되었거나 바뀌었습니다.");
  EXPECT_TRUE(folder_names(archive_).empty());
}

TEST_F(SetFileReaderTest, ManyMediaEntriesAllArriveIntact) {
  std::vector<RawEntry> entries{{"manifest.json", k_manifest}, {"test.json", k_set}};
  std::vector<std::string> expected_media;
  std::map<std::string, std::string> contents;
  for (unsigned i = 0; i < 12; ++i) {
    std::string audio = fake_mp3(50000 + (i % 9) * 1000, 100 + i % 9);  // the last three repeat the first three
    std::string name = audio_name_of(audio, "mp3");
    // Even entries are stored and odd ones deflated. Entry 9 repeats the audio of entry 0, so the
    // same content arrives once stored and once deflated.
    entries.push_back({"media/" + name, audio, static_cast<std::uint16_t>(i % 2 ? 8 : 0)});
    expected_media.push_back(name);
    contents[name] = audio;
  }
  auto result = read(entries);
  ASSERT_TRUE(result) << result.error();
  // The list keeps all twelve names in file order, repeats included, even though media are checked
  // on helper threads.
  EXPECT_EQ(result->media, expected_media);
  // The map holds nine distinct names and yields them sorted, which is the order folder_names
  // returns, so the two lists can be compared directly.
  std::vector<std::string> stored;
  for (const auto& [name, audio] : contents) {
    stored.push_back(name);
    EXPECT_EQ(read_bytes(archive_ / name), audio) << name;
  }
  EXPECT_EQ(stored.size(), 9u);
  EXPECT_EQ(folder_names(archive_), stored);
}

TEST_F(SetFileReaderTest, ArchiveFolderThatCannotBeWritten) {
  std::string audio = fake_mp3(1000, 9);
  auto path = home_.root() / "set.vrno";
  write_bytes(path, raw_zip({{"manifest.json", k_manifest}, {"media/" + audio_name_of(audio, "mp3"), audio}}));
  // An ordinary file takes the place of the archive folder, so a path below it fails with ENOTDIR;
  // the error joins that sentence to the prefix for audio that could not be kept.
  write_bytes(home_.root() / "not-a-folder", "");
  auto result = read_set_file(path, home_.root() / "not-a-folder");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "음성을 보관하지 못했습니다: 경로 중간에 폴더가 아닌 파일이 있습니다.");
}

}  // namespace
}  // namespace quarrow::testing
