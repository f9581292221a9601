// The set-file commands as the page reaches them: through a real quarrow-headless.
#include <gtest/gtest.h>

#include "set_file_fixtures.h"
#include "support/headless_client.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

using Json = nlohmann::json;

TEST(SetsCommandsTest, ArgumentErrorsUseTheProtocolTexts) {
  TempHome home;
  HeadlessClient client;
  EXPECT_EQ(client.call("package_read", Json::object())["err"],
            "invalid args `path` for command `package_read`: command package_read missing required key path");
  // Both manifest and media are absent from the inner object. The error is expected to name `req`,
  // the command's argument, and not the member inside it; only that prefix is compared.
  auto missing_member = client.call("package_write", {{"req", {{"dest", "/tmp/x.vrno"}, {"tests", Json::array()}}}});
  EXPECT_TRUE(missing_member["err"].get<std::string>().starts_with("invalid args `req` for command `package_write`: "))
      << missing_member.dump();
  // Here every member is present, so the number given for dest is the only thing that can be
  // refused.
  Json request = {{"dest", 5}, {"manifest", {{"format", 1}}}, {"tests", Json::array()}, {"media", Json::array()}};
  auto wrong_type = client.call("package_write", {{"req", request}});
  EXPECT_TRUE(wrong_type["err"].get<std::string>().starts_with("invalid args `req` for command `package_write`: "))
      << wrong_type.dump();
  EXPECT_EQ(client.call("write_text", {{"text", "a"}})["err"],
            "invalid args `dest` for command `write_text`: command write_text missing required key dest");
}

TEST(SetsCommandsTest, WriteThenReadThroughTheCommands) {
  TempHome home;
  HeadlessClient client;
  std::string audio = fake_mp3(2048, 11);
  // The audio travels as a raw body and not as JSON. The reply's ok value is the archived file's
  // name, which the write request lists as its media.
  auto archived = client.call_bytes("archive_sample_audio", audio);
  ASSERT_TRUE(archived.contains("ok")) << archived.dump();
  std::string name = archived["ok"];
  auto dest = home.root() / "세트.vrno";
  Json request = {{"dest", dest.string()},
                  {"manifest", {{"format", 3}, {"title", "읽기"}}},
                  {"tests", {R"({"title":"1"})", R"({"title":"2"})"}},
                  {"media", {name}}};
  auto written = client.call("package_write", {{"req", request}});
  ASSERT_TRUE(written.contains("ok")) << written.dump();
  EXPECT_EQ(written["ok"].get<std::uint64_t>(), std::filesystem::file_size(dest));

  // The archive folder loses the file; reading the set file brings it back.
  std::filesystem::remove(home.data_dir() / "raw" / name);
  auto read = client.call("package_read", {{"path", dest.string()}});
  ASSERT_TRUE(read.contains("ok")) << read.dump();
  // The reply is compared with the request itself, so the manifest's values and the order of tests
  // and media must survive the round trip.
  EXPECT_EQ(read["ok"]["manifest"], request["manifest"]);
  EXPECT_EQ(read["ok"]["tests"], request["tests"]);
  EXPECT_EQ(read["ok"]["media"], request["media"]);
  EXPECT_EQ(read_bytes(home.data_dir() / "raw" / name), audio);

  auto refused = client.call("package_read", {{"path", (home.root() / "absent.vrno").string()}});
  EXPECT_EQ(refused["err"], "세트 파일을 열 수 없습니다: 파일이나 폴더가 없습니다.");
}

TEST(SetsCommandsTest, WriteText) {
  TempHome home;
  HeadlessClient client;
  // The upper-case extension checks that the CSV rule ignores case.
  auto dest = home.root() / "records.CSV";
  // The whole reply is compared: this is the client's first request, so its id is 1, and a
  // successful write answers with null.
  EXPECT_EQ(client.call("write_text", {{"dest", dest.string()}, {"text", "a,b\n"}}), Json({{"id", 1}, {"ok", nullptr}}));
  // The file starts with a UTF-8 byte order mark that the caller did not send. The literal is
  // split because "a" is a hex digit and would otherwise be read as part of the \xBF escape.
  EXPECT_EQ(read_bytes(dest), "\xEF\xBB\xBF" "a,b\n");
  EXPECT_EQ(client.call("write_text", {{"dest", "records.csv"}, {"text", "a"}})["err"],
            "CSV 파일의 전체 경로만 쓸 수 있습니다.");
}

// The raw body: the destination, a NUL byte, then the text, both UTF-8.
TEST(SetsCommandsTest, WriteTextFromARawBody) {
  TempHome home;
  HeadlessClient client;
  const std::string dest = (home.root() / "기록.csv").string();
  const std::string text = std::string("번호,문제\r\n1,\"a\0b\"\r\n", 20);
  // Only the first NUL separates destination from text. The text holds a NUL of its own, which
  // must reach the file as content.
  EXPECT_EQ(client.call_bytes("write_text", dest + '\0' + text)["ok"], nullptr);
  EXPECT_EQ(read_bytes(dest), "\xEF\xBB\xBF" + text);
  // An empty text after the separator is valid: it replaces the earlier content and leaves the
  // byte order mark alone in the file.
  EXPECT_EQ(client.call_bytes("write_text", dest + '\0')["ok"], nullptr);
  EXPECT_EQ(read_bytes(dest), "\xEF\xBB\xBF");

  // Two of the bodies name this path: one has no NUL at all, and one ends in 0xFF, a byte that no
  // UTF-8 text contains. Neither may create the file, which is checked after the loop.
  const auto refused = home.root() / "refused.csv";
  struct Case {
    std::string body;
    const char* error;
  } cases[] = {
      {refused.string(), "invalid args `dest` for command `write_text`: a raw body is the destination, a NUL byte and the text"},
      {refused.string() + '\0' + "a\xFF", "invalid args `text` for command `write_text`: the text is not valid UTF-8"},
      {std::string("records.csv") + '\0' + "a", "CSV 파일의 전체 경로만 쓸 수 있습니다."},
      {(home.root() / "records.txt").string() + '\0' + "a", "CSV 파일의 전체 경로만 쓸 수 있습니다."},
  };
  for (const auto& c : cases) EXPECT_EQ(client.call_bytes("write_text", c.body)["err"], c.error) << c.body;
  EXPECT_FALSE(std::filesystem::exists(refused));
  // This path is absolute, so only its extension can be the reason for the refusal.
  EXPECT_FALSE(std::filesystem::exists(home.root() / "records.txt"));
}

}  // namespace
}  // namespace quarrow::testing
