// The app:// origin's page files and the bridge texts that the window moves
// between the page and the dispatcher.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shell/page_bridge.h"
#include "shell/page_files.h"

namespace quarrow {
namespace {

using embedded::EmbeddedFile;

// Paths are stored decoded and with a leading slash: the font's name holds a real space, which a
// request sends as %20.
const EmbeddedFile k_fixture[] = {
    {"/index.html", "<!doctype html><div id=\"root\"></div>"},
    {"/assets/main-abc.js", "export {}"},
    {"/assets/print-abc.css", "body{}"},
    {"/assets/nanum myeongjo-400.woff2", "wOF2"},
    {"/dict/en-ko.json", "{}"},
    {"/sample-audio/aud-0123456789abcdef0123456789abcdef.mp3", "ID3"},
};

TEST(PageFiles, ServesKnownPathsWithTheirContentTypes) {
  struct Case {
    const char* request;
    const char* content_type;
    const char* file;
  };
  // Each case names the fixture entry whose bytes must come back. The query and fragment play no
  // part in the lookup, so "/index.html?x=1#top" still finds "/index.html", and "/" stands for the
  // same page.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "/index.html"},
      {"/index.html?x=1#top", "text/html; charset=utf-8", "/index.html"},
      {"/assets/main-abc.js", "text/javascript; charset=utf-8", "/assets/main-abc.js"},
      {"/assets/print-abc.css", "text/css; charset=utf-8", "/assets/print-abc.css"},
      {"/assets/nanum%20myeongjo-400.woff2", "font/woff2", "/assets/nanum myeongjo-400.woff2"},
      {"/dict/en-ko.json", "application/json", "/dict/en-ko.json"},
      {"/sample-audio/aud-0123456789abcdef0123456789abcdef.mp3", "audio/mpeg", "/sample-audio/aud-0123456789abcdef0123456789abcdef.mp3"},
  };
  for (const auto& c : cases) {
    PageResponse response = serve_page_file(k_fixture, c.request);
    EXPECT_EQ(response.status, 200) << c.request;
    EXPECT_EQ(response.content_type, c.content_type) << c.request;
    // The expected bytes come from the fixture entry named by c.file, which has to spell a fixture
    // path exactly for the comparison to run.
    for (const auto& f : k_fixture) {
      if (f.path == c.file) {
        EXPECT_EQ(response.body, f.data) << c.request;
      }
    }
  }
}

TEST(PageFiles, AnythingElseIsNotFound) {
  // "%zz" is not hexadecimal and "%2" is cut short, so neither decodes. "/../index.html" is not
  // folded into "/index.html", letter case matters, and a bridge path under /__invoke/ is no page
  // file.
  for (const char* request : {"/missing.js", "", "index.html", "/assets/", "/assets/%zz.js", "/assets/%2", "/../index.html",
                              "/assets/main-abc.js/", "/ASSETS/main-abc.js", "/__invoke/take_opened_files"}) {
    EXPECT_EQ(serve_page_file(k_fixture, request).status, 404) << request;
  }
}

TEST(PageFiles, ContentTypesByExtension) {
  // The extension is matched without regard to letter case.
  EXPECT_EQ(content_type_for("/a/b.WEBP"), "image/webp");
  EXPECT_EQ(content_type_for("/a.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/LICENSE.txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(content_type_for("/a.woff"), "font/woff");
  EXPECT_EQ(content_type_for("/noext"), "application/octet-stream");
  // A dot in a folder name is no extension, so this path gets the fallback type just as "/noext"
  // does.
  EXPECT_EQ(content_type_for("/dir.js/file"), "application/octet-stream");
}

// The browser tests serve the page with the same policy; if the two drift apart,
// those tests no longer fail where the window would.
TEST(PageFiles, PolicyMatchesTheBrowserTestsAndForbidsInlineScript) {
  const std::string policy(k_content_security_policy);
  // The semicolon is part of the search text: it proves that 'self' is the only source the
  // directive lists.
  EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(policy.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
  // The harness is read from the source tree at run time. If it can't be opened, the text stays
  // empty and the assertion on start below ends the test.
  std::ifstream harness(std::filesystem::path(QUARROW_SOURCE_DIR) / "ui/browser-tests/harness.ts");
  std::stringstream text;
  text << harness.rdbuf();
  std::string joined;
  // The harness spells the policy as two concatenated string literals.
  const std::string source = text.str();
  auto start = source.find("contentSecurityPolicy =");
  ASSERT_NE(start, std::string::npos);
  // Semicolons also separate the directives inside the policy, so the search for the end of the
  // statement begins at frame-ancestors and not at start.
  auto end = source.find(';', source.find("frame-ancestors", start));
  std::string expression = source.substr(start, end - start);
  bool in_string = false;
  // Keeps only what stands between double quotes, which drops the plus sign and the line break
  // between the literals. Single quotes, as in 'self', are copied like other characters. This
  // relies on the literals holding no escaped double quote.
  for (char c : expression) {
    if (c == '"') {
      in_string = !in_string;
    } else if (in_string) {
      joined += c;
    }
  }
  EXPECT_EQ(joined, policy);
}

TEST(PageBridge, ScriptMessagesDecodeAndRepliesEncode) {
  auto call = decode_script_message(R"({"cmd":"package_read","args":{"path":"/a.vrno"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->cmd, "package_read");
  EXPECT_EQ(call->body.json()["path"], "/a.vrno");
  // A null args still decodes to an object, so a command without arguments gets the same kind of
  // body as one with them.
  auto no_args = decode_script_message(R"({"cmd":"take_opened_files","args":null})");
  ASSERT_TRUE(no_args);
  EXPECT_TRUE(no_args->body.json().is_object());
  // Refused are texts that are not an object, a missing cmd, a cmd that is not a string, and JSON
  // that breaks off.
  for (const char* bad : {"", "null", "[]", R"({"args":{}})", R"({"cmd":5})", "{\"cmd\":"}) {
    EXPECT_FALSE(decode_script_message(bad)) << bad;
  }

  // Success and failure share one envelope: the value goes under "ok", or the message under "err".
  EXPECT_EQ(encode_script_reply(CommandReply::of(Json::array({"a"}))), R"({"ok":["a"]})");
  EXPECT_EQ(encode_script_reply(CommandReply::of(nullptr)), R"({"ok":null})");
  EXPECT_EQ(encode_script_reply(CommandReply::failure("Command x not found")), R"({"err":"Command x not found"})");
  // JSON has no byte type, so bytes travel as an array of numbers; 255 shows that they are written
  // unsigned.
  EXPECT_EQ(encode_script_reply(CommandReply::of_bytes({1, 255})), R"({"ok":[1,255]})");
  // Replies whose key order matters arrive as text and are passed on unchanged.
  EXPECT_EQ(encode_script_reply(CommandReply::of_json_text(R"({"z":1,"a":2})")), R"({"ok":{"z":1,"a":2}})");
  // A select's rows reach the window as their row table; every other path gets row objects.
  const auto rows = CommandReply::of_row_table(R"([{"columns":["a","b"],"rows":[[1,"x"],[2,null]]},{"columns":["c"],"rows":[[3]]}])");
  // Each part of the table keeps its own column list, and "pieces" is 0 when of_row_table gets no
  // count.
  EXPECT_EQ(encode_script_reply(rows),
            R"({"table":[{"columns":["a","b"],"rows":[[1,"x"],[2,null]]},{"columns":["c"],"rows":[[3]]}],"pieces":0})");
  EXPECT_EQ(encode_script_reply(CommandReply::of_row_table("[]", 3)), R"({"table":[],"pieces":3})");
  // Pieces sent ahead are one call with one JSON argument, which the script engine reads as JSON.
  EXPECT_EQ(row_piece_script(7, R"([{"columns":["a"],"rows":[[1]]}])"),
            R"(window.__quarrowRows({"call":7,"table":[{"columns":["a"],"rows":[[1]]}]});)");
  // The optional "rows" field carries a call number. A missing, negative or string value leaves
  // the number unset but does not make the message invalid, which is why the loop below can
  // dereference the result directly.
  auto with_rows = decode_script_message(R"({"cmd":"sql|select","args":{},"rows":12})");
  ASSERT_TRUE(with_rows);
  EXPECT_EQ(with_rows->rows_call, 12u);
  for (const char* no_number : {R"({"cmd":"x"})", R"({"cmd":"x","rows":-1})", R"({"cmd":"x","rows":"2"})"})
    EXPECT_FALSE(decode_script_message(no_number)->rows_call) << no_number;
  // The same reply as row objects: each row is paired with the columns of its own part, so [1,"x"]
  // under ["a","b"] becomes {"a":1,"b":"x"}, and both parts are joined into one array of three.
  EXPECT_EQ(rows.value_json(), R"([{"a":1,"b":"x"},{"a":2,"b":null},{"c":3}])");
  EXPECT_EQ(CommandReply::of_row_table("[]").value_json(), "[]");
  // A path with invalid UTF-8 is replaced, never thrown on.
  EXPECT_NO_THROW(encode_script_reply(CommandReply::of(Json(std::string("/tmp/\xff.vrno")))));
}

TEST(PageBridge, InvokeRequestsOverTheAppScheme) {
  // The command is the decoded rest of the path after /__invoke/, so %7C turns into the bar in
  // "dialog|open". An empty rest or a bad escape such as %G1 yields no command.
  EXPECT_EQ(invoke_path_command("/__invoke/take_opened_files"), "take_opened_files");
  EXPECT_EQ(invoke_path_command("/__invoke/dialog%7Copen"), "dialog|open");
  EXPECT_EQ(invoke_path_command("/__invoke/"), std::nullopt);
  EXPECT_EQ(invoke_path_command("/__invoke/%G1"), std::nullopt);
  EXPECT_EQ(invoke_path_command("/index.html"), std::nullopt);

  // The content type decides how a body is read: octet-stream keeps the bytes as they are, without
  // trying to parse them.
  auto raw = decode_invoke_body("application/octet-stream", Bytes{0x49, 0x44, 0x33});
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->is_bytes());
  EXPECT_EQ(raw->bytes().size(), 3u);
  const std::string json = R"({"name":"aud.mp3"})";
  // The type is matched without regard to letter case, and its charset parameter is ignored.
  auto args = decode_invoke_body("Application/JSON; charset=utf-8", Bytes(json.begin(), json.end()));
  ASSERT_TRUE(args);
  EXPECT_EQ(args->json()["name"], "aud.mp3");
  const std::string broken = "{";
  EXPECT_FALSE(decode_invoke_body("application/json", Bytes(broken.begin(), broken.end())));
  // A type other than the two above is refused even when the body is empty.
  EXPECT_FALSE(decode_invoke_body("text/plain", Bytes{}));

  // Here the kind travels beside the body, so the body is the bare value without the "ok" or "err"
  // envelope used for script replies.
  EXPECT_EQ(encode_scheme_reply(CommandReply::of(Json{{"a", 1}})).kind, "json");
  EXPECT_EQ(encode_scheme_reply(CommandReply::of(Json{{"a", 1}})).body, R"({"a":1})");
  EXPECT_EQ(encode_scheme_reply(CommandReply::of_json_text(R"({"z":1,"a":2})")).body, R"({"z":1,"a":2})");
  EXPECT_EQ(encode_scheme_reply(CommandReply::of_bytes({7})).kind, "bytes");
  auto error = encode_scheme_reply(CommandReply::failure("보관된 음성을 찾을 수 없습니다: x"));
  EXPECT_EQ(error.kind, "error");
  EXPECT_EQ(error.body, "보관된 음성을 찾을 수 없습니다: x");
}

TEST(PageBridge, EventsAndAddresses) {
  // Name and payload are both written as JSON, so the quotes in the path arrive escaped. The "?."
  // makes the call do nothing while the page has no handler defined.
  EXPECT_EQ(event_script("open-set-files", Json::array({"/a \"b\".vrno"})),
            R"(window.__quarrowEvent?.("open-set-files",["/a \"b\".vrno"]);)");
  // 0xC3 opens a two-byte UTF-8 character that never finishes; encoding it must not throw.
  EXPECT_NO_THROW(event_script("x", Json(std::string("\xc3"))));

  EXPECT_TRUE(is_app_url("app://localhost/index.html"));
  EXPECT_FALSE(is_app_url("app://localhost.evil.example/"));
  EXPECT_FALSE(is_app_url("app://localhost"));
  EXPECT_FALSE(is_app_url("file:///etc/passwd"));

  EXPECT_EQ(*app_url_for("print.html"), "app://localhost/print.html");
  EXPECT_EQ(*app_url_for("/bench.html?suite=bridge"), "app://localhost/bench.html?suite=bridge");
  EXPECT_EQ(*app_url_for("app://localhost/index.html"), "app://localhost/index.html");
  // "//example.com/x" starts with a slash like a path of the app, but a browser reads it as
  // another host, so it must give no address.
  for (const char* foreign : {"https://example.com/", "//example.com/x", "javascript:alert(1)", "file:///etc/passwd", "data:text/html,x"}) {
    EXPECT_FALSE(app_url_for(foreign)) << foreign;
  }

  // The scheme alone decides, in either letter case: web, mail and telephone links count as
  // external, while ftp does not.
  for (const char* external : {"https://www.ets.org/", "HTTP://x", "mailto:a@b.c", "tel:+8210"}) EXPECT_TRUE(is_external_link_url(external));
  for (const char* internal : {"file:///etc/passwd", "app://localhost/x", "javascript:alert(1)", "/relative", "ftp://x"})
    EXPECT_FALSE(is_external_link_url(internal));
}

}  // namespace
}  // namespace quarrow
