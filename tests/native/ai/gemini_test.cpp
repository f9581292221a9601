// The Gemini client against a loopback server: statuses, bodies, limits, redirects.
#include <gtest/gtest.h>

#include "ai/gemini_client.h"
#include "ai_fixtures.h"

namespace quarrow::ai {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

// Exercises AiState's Gemini GET and POST calls over real sockets, with handlers that choose each
// reply. Checks run on both ends: the JSON or exact error text the caller receives, and the
// requests the server recorded. The record grows in call order, so later checks pick an entry by
// its index or count targets. A failing status has its own text, and failures without any reply
// have others.
TEST(GeminiClient, ListsWithTheKeyHeaderAndAgent) {
  LoopbackServer server([](const LoopbackServer::Request&) {
    return LoopbackServer::Response{200, R"({"models":[{"name":"models/b","supportedGenerationMethods":["generateContent"]}]})"};
  });
  // The base ends in a slash and the path starts with one; the target checked below has a single
  // slash, so the join has to drop one.
  AiState state(server.base() + "/");
  auto reply = state.gemini_get("/v1beta/models?pageSize=1000", "the-key");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(parse_gemini_models(*reply).value(), std::vector<std::string>{"b"});
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1beta/models?pageSize=1000");
  EXPECT_NE(requests[0].headers.find("x-goog-api-key: the-key"), std::string::npos);
  EXPECT_NE(requests[0].headers.find("User-Agent: QUARROW-Study-App/0.4.0"), std::string::npos);

  auto posted = state.gemini_post("/v1beta/models/m:generateContent", "k", R"({"a":1})");
  ASSERT_TRUE(posted);
  requests = server.requests();
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, R"({"a":1})");
  EXPECT_NE(requests[1].headers.find("Content-Type: application/json"), std::string::npos);

  // A body the size of a recording goes at once: no "Expect: 100-continue"
  // wait (up to a second) on a server that sends no interim reply.
  const std::string large = R"({"a":")" + std::string(2u << 20, 'x') + R"("})";
  // The body is 2,097,152 letters plus 8 characters of JSON around them, 2,097,160 bytes in all.
  ASSERT_TRUE(state.gemini_post("/v1beta/models/m:generateContent", "k", large));
  requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].body, large);
  EXPECT_EQ(requests[2].headers.find("Expect"), std::string::npos) << requests[2].headers;
}

TEST(GeminiClient, StatusTexts) {
  struct Case {
    int status;
    std::string body, error;
  };
  // The parenthesised suffix appears when the body holds a non-empty message, under "error" or at
  // the top level; an empty body, an empty message or HTML leaves the plain text.
  const std::vector<Case> cases = {
      {401, "", "API 키가 올바르지 않거나 권한이 없습니다."},
      {403, R"({"error":{"message":"denied"}})", "API 키가 올바르지 않거나 권한이 없습니다. (denied)"},
      {404, R"({"error":{"message":"no such model"}})", "모델 또는 주소를 찾을 수 없습니다. 모델 이름을 확인해 주십시오. (no such model)"},
      {429, R"({"message":"slow down"})", "요청 한도를 초과했거나 크레딧이 부족합니다. 잠시 후 다시 시도해 주십시오. (slow down)"},
      {500, "", "Gemini 요청 실패 (HTTP 500)."},
      {500, R"({"error":{"message":""}})", "Gemini 요청 실패 (HTTP 500)."},
      {503, "<html>busy</html>", "제공사 서버가 혼잡합니다. 잠시 후 다시 시도해 주십시오."},
      {529, R"({"error":{"message":"overloaded"}})", "제공사 서버가 혼잡합니다. 잠시 후 다시 시도해 주십시오. (overloaded)"},
      {200, "not json", "응답을 해석하지 못했습니다: "},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const LoopbackServer::Request&) { return LoopbackServer::Response{c.status, c.body}; });
    auto reply = AiState(server.base()).gemini_get("/v1beta/models?pageSize=1000", "k");
    ASSERT_FALSE(reply) << c.status;
    // The wording after the colon is the parser's own detail, so the unparsable 200 is matched by
    // prefix alone.
    if (c.status == 200) EXPECT_TRUE(reply.error().starts_with(c.error)) << reply.error();
    else EXPECT_EQ(reply.error(), c.error);
  }
}

TEST(GeminiClient, TransportFailures) {
  // A closed port.
  int port = 0;
  { LoopbackServer gone([](const auto&) { return LoopbackServer::Response{}; }); port = gone.port(); }
  // The block above has ended, so its server is destroyed and nothing should be listening on the
  // port number kept from it.
  EXPECT_EQ(AiState("http://127.0.0.1:" + std::to_string(port)).gemini_get("/x", "k").error(),
            "서버에 연결할 수 없습니다. 인터넷 연결이나 서버 주소, 서버가 켜져 있는지 확인해 주십시오.");
  // A slow reply with a one-second limit.
  LoopbackServer slow([](const auto&) { return LoopbackServer::Response{200, "{}", "", 3000}; });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AiState(slow.base(), HttpLimits{1s, 1s}).gemini_get("/x", "k").error(), "응답 시간이 초과되었습니다.");
  // The bound sits above the one-second limit yet below the 3000 given to the slow server, so
  // waiting out the full reply fails the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  // Plain http only for a loopback host.
  EXPECT_TRUE(AiState("http://example.com").gemini_get("/x", "k").error().starts_with("연결 실패: "));
}

TEST(GeminiClient, RedirectsStayOnTheOrigin) {
  LoopbackServer other([](const auto&) { return LoopbackServer::Response{200, R"({"stolen":true})"}; });
  LoopbackServer server([&](const LoopbackServer::Request& request) {
    if (request.target == "/same") return LoopbackServer::Response{302, "", "Location: /final\r\n"};
    if (request.target == "/loop") return LoopbackServer::Response{307, "", "Location: /loop\r\n"};
    if (request.target == "/cross")
      return LoopbackServer::Response{302, "", "Location: " + other.base() + "/final\r\n"};
    return LoopbackServer::Response{200, R"({"ok":true})"};
  });
  AiState state(server.base());
  auto same = state.gemini_get("/same", "k");
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ((*same)["ok"], true);
  // A redirect to another origin is not followed: the 302 itself becomes the reply and is reported
  // as a failed status. Following it could carry the key header to the other server.
  EXPECT_EQ(state.gemini_get("/cross", "k").error(), "Gemini 요청 실패 (HTTP 302).");
  EXPECT_TRUE(other.requests().empty());
  EXPECT_EQ(state.gemini_get("/loop", "k").error(), "Gemini 요청 실패 (HTTP 307).");
  std::size_t loops = 0;
  for (const auto& r : server.requests()) loops += r.target == "/loop";
  // One original request plus ten followed redirects make 11; the eleventh 307 is handed back as
  // the error above.
  EXPECT_EQ(loops, 11u);
}

}  // namespace
}  // namespace quarrow::ai
