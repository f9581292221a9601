#pragma once
// robots.txt rules (Robots Exclusion Protocol, RFC 9309) for one product token.
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::web {

struct RobotsRule {
  bool allow = false;
  std::string pattern;  // percent-encoding normalised; "*" any run, a final "$" the end
};

// The rules that apply to `token`: those of every group naming it (case
// ignored), else those of every "*" group, else none.
std::vector<RobotsRule> robots_rules_for(std::string_view robots_txt, std::string_view token);

// Whether `path` (path and query of a URL, percent-encoded) may be fetched:
// the longest matching pattern decides, allow winning a tie; no match allows.
bool robots_allows(const std::vector<RobotsRule>& rules, std::string_view path);

// Both steps at once.
bool robots_allows(std::string_view robots_txt, std::string_view token, std::string_view path);

}  // namespace quarrow::web
