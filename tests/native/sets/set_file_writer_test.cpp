/*
 * Drives write_set_file from the outside and judges its output by independent means. Each test
 * builds a WriteRequest, calls the writer with the fixture's archive folder, and then looks at the
 * finished set file through the system's unzip, through read_set_file or through a listing of the
 * output folder. Audio lives in one folder and set files go to another, so a stray working file
 * shows up as an extra name in the output folder. The tests need a shell with unzip on its path.
 */
#include "sets/set_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "set_file_fixtures.h"
#include "sets/set_file_reader.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

struct ListedEntry {
  std::string name;
  std::string method;
  std::string modified;
  std::string encryption;
};

// The central directory as `unzip -Zv` (an independent reader) reports it.
std::vector<ListedEntry> list_with_zipinfo(const std::filesystem::path& file) {
  auto output = run_shell("unzip -Zv " + shell_quoted(file));
  EXPECT_EQ(output.status, 0) << output.text;
  std::vector<ListedEntry> entries;
  std::istringstream lines(output.text);
  std::string line;
  // Splits at the first colon and skips the spaces after it, so "compression method:   deflated"
  // gives "deflated". A line with nothing after its colon would make substr throw
  // std::out_of_range.
  auto value_of = [](const std::string& text) {
    auto colon = text.find(':');
    auto start = text.find_first_not_of(' ', colon + 1);
    return text.substr(start);
  };
  bool expect_name = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("Central directory entry #")) {
      entries.emplace_back();
      // The name stands alone on an indented line below the heading. Other detail lines are
      // indented by two spaces too, so the flag lets just the first such line through, and the
      // size test passes over blank lines in between.
      expect_name = true;
    } else if (expect_name && line.size() > 2 && line.starts_with("  ")) {
      entries.back().name = line.substr(2);
      expect_name = false;
    } else if (entries.empty()) {
      // Lines ahead of the first heading describe the archive as a whole. The branches below call
      // entries.back(), which is undefined on an empty vector.
      continue;
    } else if (line.find("compression method:") != std::string::npos) {
      entries.back().method = value_of(line);
    } else if (line.find("file last modified on") != std::string::npos) {
      // Cutting at "):" leaves the colon that ends the label as the first one in the text, so the
      // colons inside the time stay in the value.
      entries.back().modified = value_of(line.substr(line.find("):")));
    } else if (line.find("file security status:") != std::string::npos) {
      entries.back().encryption = value_of(line);
    }
  }
  return entries;
}

class SetFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive_ = home_.root() / "raw";
    out_ = home_.root() / "out";
    std::filesystem::create_directories(archive_);
    std::filesystem::create_directories(out_);
  }

  // Stores the bytes under the name audio_name_of derives from those same bytes, and returns that
  // bare name in the form WriteRequest::media takes.
  std::string archive_audio(unsigned seed, std::size_t size) {
    std::string bytes = fake_mp3(size, seed);
    std::string name = audio_name_of(bytes, "mp3");
    write_bytes(archive_ / name, bytes);
    return name;
  }

  TempHome home_;
  std::filesystem::path archive_;
  std::filesystem::path out_;
};

TEST_F(SetFileWriterTest, WritesTheLayoutThatTheReaderAndUnzipAccept) {
  std::string first = archive_audio(1, 20000);
  std::string second = archive_audio(2, 300);
  // The third test text is empty on purpose: it must still get its entry, tests/3.json, and come
  // back from the reader as an empty string in third place.
  WriteRequest request{(out_ / "모의고사.vrno").string(),
                       Json{{"format", 1}, {"title", "듣기 세트"}},
                       {R"({"title":"첫째"})", R"({"title":"둘째"})", ""},
                       {first, second}};
  auto size = write_set_file(request, archive_);
  ASSERT_TRUE(size) << size.error();
  auto dest = std::filesystem::path(request.dest);
  EXPECT_EQ(*size, std::filesystem::file_size(dest));
  EXPECT_EQ(folder_names(out_), std::vector<std::string>{"모의고사.vrno"});

  auto entries = list_with_zipinfo(dest);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "tests/1.json", "tests/2.json", "tests/3.json",
                                             "media/" + first, "media/" + second}));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries 0 to 3 are the manifest and the three tests; the audio starts at index 4.
    bool audio = i >= 4;
    // zipinfo may add detail after the method, as in "none (stored)", so only the first 4 or 8
    // characters are compared.
    EXPECT_EQ(entries[i].method.substr(0, audio ? 4 : 8), audio ? "none" : "deflated") << entries[i].name;
    // The earliest date a DOS timestamp can hold. A fixed value keeps the time of writing out of
    // the set file.
    EXPECT_EQ(entries[i].modified, "1980 Jan 1 00:00:00") << entries[i].name;
    EXPECT_EQ(entries[i].encryption, "not encrypted") << entries[i].name;
  }
  auto tested = run_shell("unzip -tq " + shell_quoted(dest));
  EXPECT_EQ(tested.status, 0) << tested.text;
  auto manifest = run_shell("unzip -p " + shell_quoted(dest) + " manifest.json");
  EXPECT_EQ(manifest.text, "{\n  \"format\": 1,\n  \"title\": \"듣기 세트\"\n}");

  // Reading it back into a fresh archive folder gives the same texts and audio.
  auto other_archive = home_.root() / "raw2";
  std::filesystem::create_directories(other_archive);
  auto contents = read_set_file(dest, other_archive);
  ASSERT_TRUE(contents) << contents.error();
  EXPECT_EQ(contents->manifest, request.manifest);
  EXPECT_EQ(contents->tests, request.tests);
  EXPECT_EQ(contents->media, request.media);
  EXPECT_EQ(read_bytes(other_archive / first), read_bytes(archive_ / first));
}

TEST_F(SetFileWriterTest, SmallestManifestIsThreeLines) {
  WriteRequest request{(out_ / "a.vrno").string(), Json{{"format", 1}}, {"{}"}, {}};
  ASSERT_TRUE(write_set_file(request, archive_));
  EXPECT_EQ(run_shell("unzip -p " + shell_quoted(std::filesystem::path(request.dest)) + " manifest.json").text, "{\n  \"format\": 1\n}");
  // With no media the listing holds exactly these two names, so a separate record for the tests
  // folder would fail here.
  EXPECT_EQ(run_shell("unzip -Z1 " + shell_quoted(std::filesystem::path(request.dest))).text, "manifest.json\ntests/1.json\n");
}

TEST_F(SetFileWriterTest, RefusesMediaNamesBeforeWritingAnything) {
  std::string name = archive_audio(3, 100);
  std::string upper = name;
  upper[5] = static_cast<char>(std::toupper(upper[5]));
  // Upper-casing a digit changes nothing. When index 5 holds one, index 4, the first character
  // after the "aud-" prefix, becomes a capital instead, so the name is sure to differ from the
  // archived one.
  if (upper == name) upper[4] = 'A';
  std::string absent = audio_name_of("something else", "mp3");
  // A folder with a well-formed audio name: it exists in the archive, but it must be refused like
  // an absent file.
  std::filesystem::create_directories(archive_ / audio_name_of("a folder", "wav"));
  struct Case {
    std::string media;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {upper, "보관된 음성 파일 이름이 아닙니다: " + upper},
           {"../" + name, "보관된 음성 파일 이름이 아닙니다: ../" + name},
           {absent, "보관함에 없는 음성입니다: " + absent},
           {audio_name_of("a folder", "wav"), "보관함에 없는 음성입니다: " + audio_name_of("a folder", "wav")},
       }) {
    // The valid name comes first, so a writer that checked each name only when it reached that
    // entry would already have begun the output.
    WriteRequest request{(out_ / "a.vrno").string(), Json{{"format", 1}}, {"{}"}, {name, c.media}};
    auto result = write_set_file(request, archive_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(folder_names(out_).empty());
  }
}

TEST_F(SetFileWriterTest, NeverTouchesOtherFilesAndCleansUpOnFailure) {
  // An unrelated file with the name a replaced extension would give.
  write_bytes(out_ / "x.part", "keep me");
  write_bytes(out_ / "x.vrno", "old content");
  WriteRequest request{(out_ / "x.vrno").string(), Json{{"format", 1}}, {"{}"}, {}};
  ASSERT_TRUE(write_set_file(request, archive_));
  EXPECT_EQ(read_bytes(out_ / "x.part"), "keep me");
  EXPECT_EQ(folder_names(out_), (std::vector<std::string>{"x.part", "x.vrno"}));
  // The old content was not a zip archive, so this listing also proves that the existing file was
  // replaced.
  EXPECT_EQ(run_shell("unzip -Z1 " + shell_quoted(out_ / "x.vrno")).text, "manifest.json\ntests/1.json\n");

  // A destination that cannot be written: the error, and no temporary file left.
  std::filesystem::create_directories(out_ / "taken.vrno");
  // A file cannot be renamed over a folder, and with something inside the folder cannot be removed
  // as an empty one either.
  write_bytes(out_ / "taken.vrno" / "inside", "x");
  request.dest = (out_ / "taken.vrno").string();
  auto failed = write_set_file(request, archive_);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("세트 파일을 쓰지 못했습니다: ")) << failed.error();
  EXPECT_EQ(folder_names(out_), (std::vector<std::string>{"taken.vrno", "x.part", "x.vrno"}));

  request.dest = (out_ / "missing" / "a.vrno").string();
  failed = write_set_file(request, archive_);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("세트 파일을 쓰지 못했습니다: ")) << failed.error();
}

// A set file takes any name its folder takes, however long; a longer one is
// refused before anything is written.
TEST_F(SetFileWriterTest, AnyNameTheFolderTakesIsWritten) {
  const auto names = long_file_names(".vrno");
  for (const auto& name : names) {
    WriteRequest request{(out_ / name).string(), Json{{"format", 1}}, {"{}"}, {}};
    auto size = write_set_file(request, archive_);
    ASSERT_TRUE(size) << name.size() << " bytes: " << size.error();
    EXPECT_EQ(run_shell("unzip -Z1 " + shell_quoted(out_ / name)).text, "manifest.json\ntests/1.json\n");
  }
  // 251 letters and the 5 bytes of ".vrno" make 256 bytes, one more than the 255 that common Linux
  // file systems allow for a name.
  WriteRequest too_long{(out_ / (std::string(251, 'n') + ".vrno")).string(), Json{{"format", 1}}, {"{}"}, {}};
  auto refused = write_set_file(too_long, archive_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "세트 파일을 쓰지 못했습니다: 파일 이름이나 경로가 너무 깁니다.");
  // The loop leaves its files in place, so the folder must now hold exactly the accepted names.
  // Both lists are sorted because only membership matters.
  auto left = folder_names(out_);
  std::ranges::sort(left);
  auto expected = names;
  std::ranges::sort(expected);
  EXPECT_EQ(left, expected) << "no working file is left";
}

}  // namespace
}  // namespace quarrow::testing
