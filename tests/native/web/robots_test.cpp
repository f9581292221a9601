#include "web/robots.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using quarrow::web::robots_allows;

struct Case {
  const char* robots;
  const char* token;
  const char* path;
  bool allowed;
};

// Names each row in the test list by what it asks.
void PrintTo(const Case& c, std::ostream* os) { *os << c.token << " " << c.path; }

// The file of RFC 9309's example (section 5.1).
constexpr const char* k_rfc_example =
    "User-Agent: *\n"
    "Disallow: *.gif$\n"
    "Disallow: /example/\n"
    "Allow: /publications/\n"
    "\n"
    "User-Agent: foobot\n"
    "Disallow:/\n"
    "Allow:/example/page.html\n"
    "Allow:/example/allowed.gif\n"
    "\n"
    "User-Agent: barbot\n"
    "User-Agent: bazbot\n"
    "Disallow: /example/page.html\n"
    "\n"
    "User-Agent: quxbot\n";

class RobotsRules : public ::testing::TestWithParam<Case> {};

TEST_P(RobotsRules, DecidesAsTheStandardDoes) {
  const Case& c = GetParam();
  EXPECT_EQ(robots_allows(c.robots, c.token, c.path), c.allowed) << c.robots << "\n" << c.token << " " << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RobotsRules,
    ::testing::Values(
        // The example's groups.
        Case{k_rfc_example, "foobot", "/example/page.html", true},
        Case{k_rfc_example, "foobot", "/example/allowed.gif", true},
        Case{k_rfc_example, "foobot", "/other", false},
        Case{k_rfc_example, "barbot", "/example/page.html", false},
        Case{k_rfc_example, "bazbot", "/example/page.html", false},
        Case{k_rfc_example, "bazbot", "/example/other.gif", true},  // its own group, not "*"
        Case{k_rfc_example, "quxbot", "/anything.gif", true},       // a group without rules
        Case{k_rfc_example, "otherbot", "/example/x", false},       // no group: "*"
        Case{k_rfc_example, "otherbot", "/images/a.gif", false},
        Case{k_rfc_example, "otherbot", "/images/a.gif?x", true},   // "$" ends the match
        Case{k_rfc_example, "otherbot", "/publications/a", true},
        // Token case and product versions.
        Case{"User-agent: QuArRoW\nDisallow: /", "QUARROW", "/a", false},
        Case{"user-agent: quarrow/2.0\ndisallow: /", "QUARROW", "/a", false},
        Case{"User-agent: QUARROWBOT\nDisallow: /", "QUARROW", "/a", true},
        // A named group wins over "*", even when "*" is stricter or looser.
        Case{"User-agent: *\nAllow: /\n\nUser-agent: QUARROW\nDisallow: /private", "QUARROW", "/private/x", false},
        Case{"User-agent: *\nDisallow: /\n\nUser-agent: QUARROW\nAllow: /", "QUARROW", "/x", true},
        Case{"User-agent: other\nDisallow: /", "QUARROW", "/x", true},
        // Two groups for one token are merged.
        Case{"User-agent: QUARROW\nDisallow: /a\n\nUser-agent: QUARROW\nDisallow: /b", "QUARROW", "/b/1", false},
        // Longest match; allow wins a tie (RFC 9309 section 2.2.2).
        Case{"User-agent: *\nAllow: /p\nDisallow: /", "QUARROW", "/page", true},
        Case{"User-agent: *\nAllow: /folder\nDisallow: /folder", "QUARROW", "/folder/page", true},
        Case{"User-agent: *\nDisallow: /folder\nAllow: /folder", "QUARROW", "/folder/page", true},
        Case{"User-agent: *\nAllow: /page\nDisallow: /*.html", "QUARROW", "/page.html", false},
        Case{"User-agent: *\nAllow: /$\nDisallow: /", "QUARROW", "/", true},
        Case{"User-agent: *\nAllow: /$\nDisallow: /", "QUARROW", "/page.html", false},
        // Wildcards (RFC 9309 section 2.2.3).
        Case{"User-agent: *\nDisallow: /*.php", "QUARROW", "/folder/filename.php?parameters", false},
        Case{"User-agent: *\nDisallow: /*.php", "QUARROW", "/folder/any.php.file.html", false},
        Case{"User-agent: *\nDisallow: /*.php", "QUARROW", "/windows.PHP", true},
        Case{"User-agent: *\nDisallow: /fish*.php", "QUARROW", "/fishheads/catfish.php?parameters", false},
        Case{"User-agent: *\nDisallow: /fish*.php", "QUARROW", "/Fish.PHP", true},
        Case{"User-agent: *\nDisallow: /*.php$", "QUARROW", "/filename.php", false},
        Case{"User-agent: *\nDisallow: /*.php$", "QUARROW", "/filename.php?x", true},
        Case{"User-agent: *\nDisallow: /a*b*c$", "QUARROW", "/a-b-c-b-c", false},
        Case{"User-agent: *\nDisallow: /a*b*c$", "QUARROW", "/a-b-c-b-", true},
        // Query strings and percent-encoding compare as octets.
        Case{"User-agent: *\nDisallow: /search?q=", "QUARROW", "/search?q=x", false},
        Case{"User-agent: *\nDisallow: /caf\xC3\xA9", "QUARROW", "/caf%c3%a9/menu", false},
        // Escapes of unreserved characters are the characters themselves, on either side;
        // reserved escapes such as "%2F" stay apart from the character they escape.
        Case{"User-agent: *\nDisallow: /%7Ejoe", "QUARROW", "/~joe/x", false},
        Case{"User-agent: *\nDisallow: /~joe", "QUARROW", "/%7Ejoe/x", false},
        Case{"User-agent: *\nDisallow: /%7ejoe", "QUARROW", "/%7Ejoe", false},
        Case{"User-agent: *\nDisallow: /%41%2d%5F", "QUARROW", "/A-_/page", false},
        Case{"User-agent: *\nDisallow: /a%2Fb", "QUARROW", "/a/b", true},
        Case{"User-agent: *\nDisallow: /a/b", "QUARROW", "/a%2Fb", true},
        Case{"User-agent: *\nDisallow: /a%2fb", "QUARROW", "/a%2Fb/c", false},
        Case{"User-agent: *\nDisallow: /%2A", "QUARROW", "/anything", true},  // an escaped "*" is no wildcard
        Case{"User-agent: *\nAllow: /~j\nDisallow: /%7Ejo", "QUARROW", "/~joe", false},  // the longer match decides
        // Comments, blanks, CR LF, an empty rule, rules before any group, other records.
        Case{"# c\r\nUser-agent: * # all\r\nDisallow:   /x  # no\r\n", "QUARROW", "/x", false},
        Case{"User-agent: *\nDisallow:\n", "QUARROW", "/x", true},
        Case{"Disallow: /\nUser-agent: *\nAllow: /", "QUARROW", "/x", true},
        Case{"User-agent: *\nSitemap: /s.xml\nDisallow: /x", "QUARROW", "/x", false},
        // A leading UTF-8 byte-order mark does not hide the first line.
        Case{"\xEF\xBB\xBFUser-agent: QUARROW\nDisallow: /x/", "QUARROW", "/x/y", false},
        Case{"\xEF\xBB\xBFUser-agent: *\nDisallow: /x/", "QUARROW", "/x/y", false},
        // robots.txt itself is always allowed; an empty or garbage file allows everything.
        Case{"User-agent: *\nDisallow: /", "QUARROW", "/robots.txt", true},
        Case{"", "QUARROW", "/x", true},
        Case{"\x01\x02 not a robots file \xFF", "QUARROW", "/x", true}),
    [](const ::testing::TestParamInfo<Case>& param) { return "case" + std::to_string(param.index); });

}  // namespace
