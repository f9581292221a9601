// The command protocol's own texts, through a real quarrow-headless: unknown
// names, the grant, argument errors and raw bodies. None of them ends the process.
#include <gtest/gtest.h>

#include "support/headless_client.h"
#include "support/temp_home.h"

namespace quarrow {
namespace {

using nlohmann::json;
using testing::HeadlessClient;

// Each test gets its own home and its own host process. Members are built in order of declaration
// and destroyed in reverse, so home_ exists before core_ starts and outlives it.
class DispatcherProtocol : public ::testing::Test {
 protected:
  testing::TempHome home_;
  HeadlessClient core_;

  // Sends one command and returns its error text. A reply without err fails the test and yields an
  // empty string, so the caller's comparison can still run.
  std::string error_of(const std::string& cmd, const json& args = json::object()) {
    json reply = core_.call(cmd, args);
    EXPECT_TRUE(reply.contains("err")) << cmd << ": " << reply.dump();
    return reply.value("err", std::string());
  }
};

TEST_F(DispatcherProtocol, NamesMatchExactly) {
  // Near misses of a real command name in case, trailing space and separators, along with an empty
  // name and one ending in a newline. The reply must repeat the name unchanged, and the exact
  // spelling still works afterwards.
  for (const std::string name : {"abcde", "Take_opened_files", "take_opened_fileS", "take_opened_files ", "take-opened-files",
                                 "abcdefghijklmnopqrstuvw", "", "package_read\n"}) {
    EXPECT_EQ(error_of(name), "Command " + name + " not found");
  }
  EXPECT_EQ(core_.call("take_opened_files")["ok"], json::array());
}

TEST_F(DispatcherProtocol, FacilityCommandsOutsideTheGrantAreRefused) {
  // The bar in the name decides which refusal applies: even "|" and "window|", with parts left
  // empty, get the ACL text and not "not found". "sql|Load" shows that the grant is
  // case-sensitive.
  for (const std::string name : {"dialog|message", "dialog|ask", "window|set_size", "fs|read_file", "shell|execute", "sql|Load",
                                 "opener|open_path", "|", "window|"}) {
    EXPECT_EQ(error_of(name), "Command " + name + " not allowed by ACL");
  }
  // Granted, but with no body yet: not found rather than a made-up success.
  EXPECT_EQ(error_of("updater|download_and_install"), "Command updater|download_and_install not found");
  EXPECT_EQ(error_of("window|is_maximized"), "Command window|is_maximized not found");
  // The opener's own rule on top of the grant.
  EXPECT_EQ(error_of("opener|open_url", {{"url", "file:///etc/passwd"}}), "Not allowed to open url file:///etc/passwd");
}

TEST_F(DispatcherProtocol, ArgumentErrorsHaveTheProtocolTexts) {
  EXPECT_EQ(error_of("package_read"),
            "invalid args `path` for command `package_read`: command package_read missing required key path");
  // A null value is an error as well, and only the common prefix of its text is fixed here.
  EXPECT_TRUE(error_of("package_read", {{"path", nullptr}}).starts_with("invalid args `path` for command `package_read`: "));
  std::string mistyped = error_of("package_read", {{"path", 5}});
  EXPECT_TRUE(mistyped.starts_with("invalid args `path` for command `package_read`: ")) << mistyped;
  // The message has to say which type was expected, not merely that 5 was wrong.
  EXPECT_NE(mistyped.find("string"), std::string::npos) << mistyped;

  // A bytes payload has no keys to look up, so the text differs from the one for a missing key.
  json bytes_reply = core_.call_bytes("package_read", "ID3 not json");
  EXPECT_EQ(bytes_reply.value("err", ""),
            "invalid args `path` for command `package_read`: command package_read expected a value for key path but the "
            "IPC call used a bytes payload");
  // A raw body to a command without arguments is simply ignored.
  EXPECT_EQ(core_.call_bytes("take_opened_files", "\x01\x02")["ok"], json::array());
}

TEST_F(DispatcherProtocol, MalformedRequestsNeverEndTheProcess) {
  // The reply carries the line's id whenever it has one.
  const std::pair<const char*, json> lines[] = {{"not json", nullptr},
                                                {"[]", nullptr},
                                                {R"({"cmd":"take_opened_files"})", nullptr},
                                                {R"({"id":1,"cmd":7})", 1},
                                                {R"({"id":2})", 2},
                                                {R"({"id":"three","cmd":"take_opened_files","args":{)", "three"}};
  // An id comes back in its own type, number or string. The last line breaks off inside args, yet
  // its id "three" must be recovered; lines with no id to find are answered with null.
  for (const auto& [line, id] : lines) {
    json reply = core_.send_raw_line(line);
    EXPECT_EQ(reply["id"], id) << line;
    EXPECT_TRUE(reply.contains("err")) << line;
  }
  // The line is valid JSON with a usable id; only its bytes value cannot be decoded, as "*" is not
  // in the base64 alphabet.
  json bad_base64 = core_.send_raw_line(R"({"id":9,"cmd":"save_recording","bytes":"***"})");
  EXPECT_EQ(bad_base64["id"], 9);
  EXPECT_TRUE(bad_base64.contains("err"));
  // The same process must still serve an ordinary command after all of the above, then exit with 0
  // when its input ends.
  EXPECT_EQ(core_.call("take_opened_files")["ok"], json::array());
  EXPECT_EQ(core_.finish(), 0);
}

}  // namespace
}  // namespace quarrow
