/*
 * Runs fetch_page against small local web servers and checks the text, kind or error it gives,
 * often along with the requests the server recorded. A fetch asks the host for robots.txt first
 * and goes on to the page only if the answer permits it, so a site without that file serves a 404
 * there and is readable. The WebState passed to each call carries the spacing between requests to
 * one host and the means to stop running fetches. Servers and states are declared before the calls
 * that use them and must outlive those calls, above all in the tests that fetch on other threads.
 */
#include "web/fetch.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "web/pdf_fixtures.h"
#include "web/web_server.h"

namespace {

using namespace std::chrono_literals;
using quarrow::testing::WebServer;
using quarrow::web::FetchLimits;
using quarrow::web::WebState;
using Clock = std::chrono::steady_clock;
using Reply = WebServer::Reply;

// 30 * 1024 * 1024 bytes. test_limits leaves the size limit at its default, so this has to equal
// that default for the boundary cases to hold.
constexpr std::size_t k_limit = 31'457'280;

// Changes only the PDF helper; the other limits keep their defaults, so the tests exercise those.
FetchLimits test_limits() {
  FetchLimits limits;
  limits.pdf.helper = QUARROW_PDF_TEXT_PATH;
  return limits;
}

// With no spacing by default, the robots.txt and page requests follow each other at once. Tests
// about waiting pass their own value.
std::unique_ptr<WebState> make_state(Clock::duration spacing = 0ms) { return std::move(*WebState::create(spacing)); }

// A site: robots.txt and pages by path; anything else is 404.
WebServer::Handler site(std::map<std::string, Reply> pages) {
  // The handler owns the map, so the argument need not outlive the call. Lookup is by exact
  // target, query included: a page at /page?private=1 needs that whole string as its key.
  return [pages = std::move(pages)](const WebServer::Request& request) {
    auto found = pages.find(request.target);
    if (found != pages.end()) return found->second;
    return Reply{404, "Content-Type: text/plain\r\n", "not here"};
  };
}

// Each header line must end in CRLF, as extra header text in a Reply is written out in that form
// throughout.
Reply text_reply(std::string body, std::string content_type = "text/plain") {
  return Reply{200, "Content-Type: " + content_type + "\r\n", std::move(body)};
}

// Keeps the recorded order and duplicates, so comparing the result with a list also proves that no
// further request was made.
std::vector<std::string> targets(const WebServer& server) {
  std::vector<std::string> seen;
  for (const auto& request : server.requests()) seen.push_back(request.target);
  return seen;
}

TEST(FetchPage, RefusesWhatIsNoHttpAddressWithoutARequest) {
  auto state = make_state();
  struct Case {
    const char* url;
    const char* error;  // exact, or the start of it when ending in ": "
  };
  // No server is started. The last address fails as malformed because its port is above 65535, the
  // others by scheme or for lack of one.
  for (Case c : {Case{"ftp://127.0.0.1/file", "http/https 주소만 읽을 수 있습니다."},
                 Case{"mailto:someone@example.com", "http/https 주소만 읽을 수 있습니다."},
                 Case{"file:///etc/passwd", "http/https 주소만 읽을 수 있습니다."},
                 Case{"/relative/path", "잘못된 주소: "}, Case{"not a url", "잘못된 주소: "},
                 Case{"http://127.0.0.1:99999/", "잘못된 주소: "}}) {
    auto page = quarrow::web::fetch_page(*state, c.url, test_limits());
    ASSERT_FALSE(page) << c.url;
    std::string expected = c.error;
    if (expected.ends_with(": ")) {
      EXPECT_TRUE(page.error().starts_with(expected)) << page.error();
      // After the fixed prefix some detail must follow; its wording is left open.
      EXPECT_GT(page.error().size(), expected.size()) << page.error();
    } else {
      EXPECT_EQ(page.error(), expected);
    }
  }
}

TEST(FetchPage, ObeysRobotsTxt) {
  struct Case {
    const char* name;
    Reply robots;
    std::string path;
    std::string error;  // empty: the page is read
  };
  // A 403 or 404 for robots.txt permits the page, while a 500 refuses it. A group naming our agent
  // replaces the '*' group rather than adding to it. Rules match as prefixes that include the
  // query: /page?private covers /page?private=1. The last body starts with a NUL, so it needs its
  // explicit length of 11.
  std::vector<Case> cases = {
      {"missing robots.txt", Reply{404, "", "no"}, "/page", ""},
      {"refused robots.txt", Reply{403, "", "no"}, "/page", ""},
      {"server error", Reply{500, "", "oops"}, "/page", "robots.txt를 확인할 수 없습니다 (HTTP 500)."},
      {"our group disallows though '*' allows",
       text_reply("User-agent: *\nAllow: /\n\nUser-agent: quarrow\nDisallow: /page\n"), "/page",
       "robots.txt에서 허용하지 않는 페이지입니다."},
      {"another agent's group does not apply", text_reply("User-agent: otherbot\nDisallow: /\n"), "/page", ""},
      {"query matched", text_reply("User-agent: *\nDisallow: /page?private\n"), "/page?private=1",
       "robots.txt에서 허용하지 않는 페이지입니다."},
      {"unreadable as rules", text_reply(std::string("\0\xFF\xFE garbage", 11)), "/page", ""},
  };
  for (const auto& c : cases) {
    WebServer server("127.0.0.2", site({{"/robots.txt", c.robots}, {c.path, text_reply("the page")}}));
    // A fresh state for each case keeps anything learnt about one server from reaching the next.
    auto state = make_state();
    auto page = quarrow::web::fetch_page(*state, server.base() + c.path, test_limits());
    if (c.error.empty()) {
      ASSERT_TRUE(page) << c.name << ": " << page.error();
      EXPECT_EQ(page->text, "the page") << c.name;
      EXPECT_EQ(targets(server), (std::vector<std::string>{"/robots.txt", c.path})) << c.name;
    } else {
      ASSERT_FALSE(page) << c.name;
      EXPECT_EQ(page.error(), c.error) << c.name;
      // The page itself must not have been requested, not merely withheld from the caller.
      EXPECT_EQ(targets(server), std::vector<std::string>{"/robots.txt"}) << c.name;
    }
  }
}

TEST(FetchPage, AnEndlessRobotsTxtIsReadToItsFirst500KiB) {
  // The rules start at byte 65,536, behind the newlines but well within the first 512,000 bytes,
  // so they must still be parsed when the read is cut off.
  Reply robots = text_reply(std::string(64 * 1024, '\n') + "User-agent: *\nDisallow: /late\n");
  robots.endless = true;
  WebServer server("127.0.0.3", site({{"/robots.txt", robots}, {"/page", text_reply("read")}}));
  auto state = make_state();
  auto page = quarrow::web::fetch_page(*state, server.base() + "/page", test_limits());
  // Getting the page at all shows that the reading of robots.txt stops by itself and that the cut
  // is not treated as a failure.
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->text, "read");
  auto late = quarrow::web::fetch_page(*state, server.base() + "/late", test_limits());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "robots.txt에서 허용하지 않는 페이지입니다.");
}

TEST(FetchPage, ReportsTransportFailures) {
  auto state = make_state();
  // Nothing listens there: the robots.txt request cannot connect.
  auto page = quarrow::web::fetch_page(*state, "http://127.0.0.9:1/page", test_limits());
  ASSERT_FALSE(page);
  // The same sentence as for an HTTP 500, with the transport's own reason in the parentheses. Only
  // the frame around that reason is checked.
  EXPECT_TRUE(page.error().starts_with("robots.txt를 확인할 수 없습니다 (")) << page.error();
  EXPECT_TRUE(page.error().ends_with(").")) << page.error();
}

TEST(FetchPage, StatusesAndSizes) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;  // empty: read, with `size` bytes of text
    std::size_t size = 0;
  };
  // The limit is inclusive: a body of exactly k_limit bytes is read, and one byte more is refused.
  Reply exact = text_reply(std::string(k_limit, 'a'));
  Reply over = text_reply(std::string(k_limit + 1, 'a'));
  Reply lying = text_reply("short");
  // Declares 62,914,560 bytes but holds five, so the refusal has to come from the declared length.
  // The cast makes the product a long long.
  lying.declared_length = static_cast<long long>(k_limit) * 2;
  Reply unsized = text_reply(std::string(k_limit + 1, 'a'));
  // Without a length header the excess shows only by counting the bytes as they arrive.
  unsized.send_length = false;
  Reply endless = text_reply(std::string(1 << 20, 'a'));
  endless.endless = true;
  Reply truncated = text_reply("only part");
  // Nine bytes arrive where 1000 are declared; that must be an error, not a short page.
  truncated.declared_length = 1000;
  std::vector<Case> cases = {
      {"404", Reply{404, "", "missing"}, "HTTP 404 응답"},
      {"503", Reply{503, "", "busy"}, "HTTP 503 응답"},
      {"exactly 30 MiB", exact, "", k_limit},
      {"one byte more", over, "파일이 너무 큽니다 (30MB 초과)."},
      {"a declared length above the limit", lying, "파일이 너무 큽니다 (30MB 초과)."},
      {"no declared length, one byte more", unsized, "파일이 너무 큽니다 (30MB 초과)."},
      {"an endless body", endless, "파일이 너무 큽니다 (30MB 초과)."},
      {"a body shorter than declared", truncated, "본문을 읽지 못했습니다: "},
  };
  for (const auto& c : cases) {
    WebServer server("127.0.0.4", site({{"/page", c.reply}}));
    auto state = make_state();
    auto started = Clock::now();
    auto page = quarrow::web::fetch_page(*state, server.base() + "/page", test_limits());
    // Bounds the whole fetch, robots.txt included, so that the endless body has to be given up
    // soon after it passes the limit.
    EXPECT_LT(Clock::now() - started, 10s) << c.name;
    if (c.error.empty()) {
      ASSERT_TRUE(page) << c.name << ": " << page.error();
      // Compares sizes only, which keeps a failure from printing 30 MiB of text.
      EXPECT_EQ(page->text.size(), c.size) << c.name;
    } else if (c.error.ends_with(": ")) {
      ASSERT_FALSE(page) << c.name;
      EXPECT_TRUE(page.error().starts_with(c.error)) << c.name << ": " << page.error();
    } else {
      ASSERT_FALSE(page) << c.name;
      EXPECT_EQ(page.error(), c.error) << c.name;
    }
  }
}

TEST(FetchPage, KindsAndCharsets) {
  std::string pdf = quarrow::testing::make_pdf({quarrow::testing::text_stream("Official notice")});
  struct Case {
    const char* name;
    Reply reply;
    const char* kind;
    // Text extracted from a PDF may carry more around the words, such as line breaks, so it is
    // searched rather than compared.
    std::string text;  // exact, or contained for "pdf"
  };
  // No Content-Type header at all, which must give kind "text".
  Reply untyped{200, "", "plain words"};
  std::vector<Case> cases = {
      {"rss is handed over as html", text_reply("<rss/>", "application/rss+xml"), "html", "<rss/>"},
      {"html", text_reply("<p>x</p>", "text/html"), "html", "<p>x</p>"},
      {"plain text", text_reply("words", "text/plain"), "text", "words"},
      {"no content type", untyped, "text", "plain words"},
      {"octet-stream starting with %PDF", text_reply(pdf, "application/octet-stream"), "pdf", "Official notice"},
      {"application/pdf", text_reply(pdf, "Application/PDF"), "pdf", "Official notice"},
      {"upper-case quoted EUC-KR", text_reply("\xC7\xD1\xB1\xDB", "text/html; Charset=\"EUC-KR\""), "html",
       "\xED\x95\x9C\xEA\xB8\x80"},
      {"BOM over a windows-1252 label", text_reply("\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=windows-1252"), "text",
       "\xC3\xA9"},
      {"latin1 byte 0x80", text_reply("\x80", "text/plain; charset=latin1"), "text", "\xE2\x82\xAC"},
      {"unknown label", text_reply("\xC3\xA9", "text/plain; charset=nonsense"), "text", "\xC3\xA9"},
      {"bad bytes", text_reply("a\xFF", "text/plain"), "text", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    WebServer server("127.0.0.5", site({{"/doc", c.reply}}));
    auto state = make_state();
    auto page = quarrow::web::fetch_page(*state, server.base() + "/doc", test_limits());
    ASSERT_TRUE(page) << c.name << ": " << page.error();
    EXPECT_EQ(page->kind, c.kind) << c.name;
    // The string_view makes this compare characters; two const char pointers would compare
    // addresses.
    if (std::string_view(c.kind) == "pdf") {
      EXPECT_NE(page->text.find(c.text), std::string::npos) << c.name << ": " << page->text;
    } else {
      EXPECT_EQ(page->text, c.text) << c.name;
    }
  }
}

TEST(FetchPage, FollowsRedirectsOnlyToHttp) {
  // A listener that must never be reached: the ftp redirect points at it.
  WebServer trap("127.0.0.6", [](const WebServer::Request&) { return Reply{200, "", "220 ftp"}; });
  std::string ftp = "ftp://127.0.0.6:" + std::to_string(trap.port()) + "/file";
  // The permitted redirect leads to a different host, so the test also covers a change of server.
  WebServer target("127.0.0.7", site({{"/final", text_reply("arrived")}}));
  WebServer server("127.0.0.8", site({{"/to-ftp", Reply{302, "Location: " + ftp + "\r\n", ""}},
                                     {"/to-http", Reply{301, "Location: " + target.base() + "/final\r\n", ""}}}));
  auto state = make_state();
  auto followed = quarrow::web::fetch_page(*state, server.base() + "/to-http", test_limits());
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->text, "arrived");
  auto refused = quarrow::web::fetch_page(*state, server.base() + "/to-ftp", test_limits());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("연결 실패: ")) << refused.error();
  // Gives a stray connection time to be counted before the check that there was none.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(trap.connections(), 0);
}

TEST(FetchPage, SpacesRequestsToOneHostOnly) {
  WebServer busy("127.0.0.10", site({{"/a", text_reply("a")}, {"/b", text_reply("b")}}));
  WebServer other("127.0.0.11", site({{"/c", text_reply("c")}}));
  auto state = make_state(1s);
  // Taken before any fetch starts, so no slot can begin earlier than this and the lower bounds
  // below hold.
  auto started = Clock::now();
  auto fetch = [&](std::string url) {
    // launch::async gives each fetch its own thread; a deferred call would run only at get(), one
    // after the other. The url is copied because the thread may outlive this call's parameter.
    return std::async(std::launch::async, [&state, url] { return quarrow::web::fetch_page(*state, url, test_limits()); });
  };
  // The futures come after the servers and the state, so they are destroyed first. A future from
  // std::async waits for its task, so an early return from a failed ASSERT leaves no thread using
  // a dead object.
  auto a = fetch(busy.base() + "/a");
  auto b = fetch(busy.base() + "/b");
  auto c = fetch(other.base() + "/c");
  ASSERT_TRUE(a.get());
  ASSERT_TRUE(b.get());
  ASSERT_TRUE(c.get());
  auto requests = busy.requests();
  // Two fetches make four requests, a robots.txt and a page for each. At one second apart the last
  // may arrive no sooner than three seconds after the start.
  ASSERT_EQ(requests.size(), 4u);
  // Each request to the busy host waits for a slot a second after the one
  // before it, counted from the first: a request arrives no sooner than its
  // slot, however late the machine delivered the ones before it.
  for (std::size_t i = 1; i < requests.size(); ++i)
    EXPECT_GE(requests[i].at - started, static_cast<int>(i) * 1s) << "request " << i;
  auto others = other.requests();
  ASSERT_EQ(others.size(), 2u);
  EXPECT_LT(others[0].at - started, 900ms);  // sooner than the busy host's second slot: not held back by it
}

TEST(FetchPage, StoppingEndsATransferAndAWait) {
  Reply stalled = text_reply(std::string(1 << 20, 'a'));
  // 20 MiB stays below the 30 MiB limit, so the fetch waits for the rest instead of refusing the
  // size.
  stalled.declared_length = 20 << 20;  // the rest never comes
  // A closed connection would end the fetch with the error for a truncated body before the stop is
  // tested.
  stalled.hold_open = true;
  WebServer server("127.0.0.12", site({{"/slow", stalled}}));
  // One state stalls inside the page's transfer, the other waits for its
  // page's slot ten seconds after the robots.txt request.
  auto transferring = make_state(0s);
  auto spaced = make_state(10s);
  auto fetch = [&](WebState& state) {
    return std::async(std::launch::async, [&] { return quarrow::web::fetch_page(state, server.base() + "/slow", test_limits()); });
  };
  auto transfer = fetch(*transferring);
  auto waiting = fetch(*spaced);
  // Lets both fetches get past robots.txt and into the state to be interrupted: one in
  // mid-transfer, the other waiting for its slot.
  std::this_thread::sleep_for(500ms);
  auto stopped_at = Clock::now();
  transferring->stop();
  spaced->stop();
  // Waiting with a timeout first makes a stop without effect show as a failure here; get() alone
  // would simply block.
  ASSERT_EQ(transfer.wait_for(3s), std::future_status::ready);
  ASSERT_EQ(waiting.wait_for(3s), std::future_status::ready);
  EXPECT_LT(Clock::now() - stopped_at, 2s);
  // Pointers, because futures cannot be copied; get() empties each one, so it is called once.
  for (auto* outcome : {&transfer, &waiting}) {
    auto page = outcome->get();
    ASSERT_FALSE(page);
    // Both ways of being interrupted report the same text, not a connection or body error.
    EXPECT_EQ(page.error(), quarrow::web::k_stopping_text);
  }
}

}  // namespace
