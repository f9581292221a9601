// The web commands as the page reaches them: through a real quarrow-headless,
// which finds quarrow-pdf-text beside itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/headless_client.h"
#include "support/temp_home.h"
#include "web/pdf_fixtures.h"
#include "web/web_server.h"

namespace quarrow::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WebCommandsTest, ExtractPdfBytesTakesAJsonArrayOrARawBody) {
  TempHome home;
  HeadlessClient client;
  std::string pdf = make_pdf({text_stream("Reference material")});
  Json array = Json::array();
  for (unsigned char byte : pdf) array.push_back(byte);
  auto from_array = client.call("extract_pdf_bytes", {{"bytes", array}});
  ASSERT_TRUE(from_array.contains("ok")) << from_array.dump();
  EXPECT_NE(from_array["ok"].get<std::string>().find("Reference material"), std::string::npos);
  auto from_raw = client.call_bytes("extract_pdf_bytes", pdf);
  EXPECT_EQ(from_raw["ok"], from_array["ok"]);

  auto garbage = client.call_bytes("extract_pdf_bytes", "not a pdf");
  EXPECT_TRUE(garbage["err"].get<std::string>().starts_with("PDF 텍스트 추출 실패: ")) << garbage.dump();
}

TEST(WebCommandsTest, BadArgumentsGetTheProtocolsErrors) {
  TempHome home;
  HeadlessClient client;
  for (const Json& args : {Json::object(), Json{{"bytes", "text"}}, Json{{"bytes", {1, 300}}}, Json{{"bytes", {1, -1}}},
                           Json{{"bytes", {1.5}}}}) {
    auto reply = client.call("extract_pdf_bytes", args);
    ASSERT_TRUE(reply.contains("err")) << args.dump();
    EXPECT_TRUE(reply["err"].get<std::string>().starts_with("invalid args `bytes` for command `extract_pdf_bytes`"))
        << reply.dump();
  }
  auto no_url = client.call("fetch_page", Json::object());
  EXPECT_TRUE(no_url["err"].get<std::string>().starts_with("invalid args `url` for command `fetch_page`")) << no_url.dump();
}

TEST(WebCommandsTest, FetchPageRepliesKindThenText) {
  WebServer server("127.0.0.20", [](const WebServer::Request& request) {
    if (request.target == "/news") return WebServer::Reply{200, "Content-Type: text/html\r\n", "<h1>News</h1>"};
    return WebServer::Reply{404, "", ""};
  });
  TempHome home;
  HeadlessClient client;
  auto reply = client.call("fetch_page", {{"url", server.base() + "/news"}});
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  EXPECT_EQ(reply["ok"].dump(), R"({"kind":"html","text":"<h1>News</h1>"})");
  EXPECT_EQ(client.call("fetch_page", {{"url", server.base() + "/gone"}})["err"], "HTTP 404 응답");
}

// Closing the program while a page transfer stalls and a PDF is being read:
// the exit sequence stops both instead of waiting for their limits.
TEST(WebCommandsTest, ExitDoesNotWaitForTransfersOrExtractions) {
  WebServer::Reply stalled{200, "Content-Type: text/plain\r\n", std::string(1 << 16, 'a')};
  stalled.declared_length = 10 << 20;
  stalled.hold_open = true;
  WebServer server("127.0.0.21", [&](const WebServer::Request& request) {
    if (request.target == "/slow") return stalled;
    return WebServer::Reply{404, "", ""};
  });
  TempHome home;
  HeadlessClient client;
  auto fetch = client.send("fetch_page", {{"url", server.base() + "/slow"}});
  std::string heavy = make_pdf({deflated_spaces(384)});
  Json array = Json::array();
  for (unsigned char byte : heavy) array.push_back(byte);
  auto extract = client.send("extract_pdf_bytes", {{"bytes", array}});
  (void)fetch;
  (void)extract;
  std::this_thread::sleep_for(1s);
  auto closing = Clock::now();
  EXPECT_EQ(client.finish(), 0);
  EXPECT_LT(Clock::now() - closing, 5s);
}

// More fetches to one host than the pool has workers, the first stalled in its
// transfer and the others waiting for their turns: they run on threads of
// their own, so a command of another module is answered at once meanwhile.
TEST(WebCommandsTest, SameHostFetchesHoldNoPoolWorker) {
  WebServer::Reply stalled{200, "Content-Type: text/plain\r\n", "User-agent: *\n"};
  stalled.declared_length = 1 << 20;
  stalled.hold_open = true;
  WebServer server("127.0.0.22", [&](const WebServer::Request&) { return stalled; });
  TempHome home;
  HeadlessClient client;
  const unsigned fetches = 2 * std::max(1u, std::thread::hardware_concurrency()) + 1;
  for (unsigned i = 0; i < fetches; ++i) client.send("fetch_page", {{"url", server.base() + "/p" + std::to_string(i)}});
  std::this_thread::sleep_for(500ms);
  auto asked = Clock::now();
  auto audio = client.call("read_audio", {{"name", "aud-0123456789abcdef0123456789abcdef.mp3"}});
  EXPECT_LT(Clock::now() - asked, 1s);
  EXPECT_TRUE(audio.contains("err")) << audio.dump();
  EXPECT_GE(server.requests().size(), 1u);
  auto closing = Clock::now();
  EXPECT_EQ(client.finish(), 0);
  EXPECT_LT(Clock::now() - closing, 5s);
}

}  // namespace
}  // namespace quarrow::testing
