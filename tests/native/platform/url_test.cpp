/*
 * Parses addresses with url_origin and asks two questions of the result: whether the host is
 * loopback, and whether the origin is https or plain http to loopback. The table sends each
 * address through the parser first, so the host checks see its normalized form, while a few calls
 * pass bare hosts directly.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// Loopback is decided on the parsed host: IP literals in 127.0.0.0/8, ::1 and
// "localhost", never a name that merely starts like one.
TEST(Url, LoopbackHostsAreDecidedOnTheParsedHost) {
  struct Case {
    const char* url;
    bool loopback;
  };
  for (const Case& c : {Case{"http://127.0.0.1:8080/x", true}, Case{"http://127.255.255.254/", true},
                        Case{"http://127.1/", true},  // the parser writes IPv4 literals out in full
                        Case{"http://localhost/", true}, Case{"http://LocalHost:1/", true},
                        Case{"http://[::1]:8080/", true}, Case{"http://[0:0:0:0:0:0:0:1]/", true},
                        Case{"http://127.example.com/", false}, Case{"http://127.0.0.1.example.com/", false},
                        Case{"http://localhost.example.com/", false}, Case{"http://128.0.0.1/", false},
                        Case{"http://[::2]/", false}, Case{"http://[::ffff:127.0.0.1]/", false},
                        Case{"http://10.0.0.1/", false}}) {
    SCOPED_TRACE(c.url);
    auto origin = url_origin(c.url);
    ASSERT_TRUE(origin);
    EXPECT_EQ(is_loopback_host(origin->host), c.loopback) << origin->host;
    // The rows are all http, so the answer must equal the loopback flag.
    EXPECT_EQ(is_https_or_loopback_http(*origin), c.loopback);
  }
  // Bare hosts carry no brackets, and a mere "127." prefix or an empty host is refused.
  EXPECT_TRUE(is_loopback_host("::1"));
  EXPECT_FALSE(is_loopback_host("127."));
  EXPECT_FALSE(is_loopback_host(""));
}

TEST(Url, OriginsOfAbsoluteAddressesOnly) {
  auto origin = url_origin("HTTPS://Example.com/a?b#c");
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->scheme, "https");
  // The address names no port, so 443 comes from the scheme.
  EXPECT_EQ(origin->port, "443");
  EXPECT_TRUE(is_https_or_loopback_http(*origin));
  EXPECT_FALSE(url_origin("/relative/path"));
  EXPECT_FALSE(url_origin("example.com/no-scheme"));
  // A loopback host does not help a scheme other than http.
  EXPECT_FALSE(is_https_or_loopback_http(*url_origin("ftp://127.0.0.1/")));
}

}  // namespace
}  // namespace quarrow
