#include "web/robots.h"

#include <algorithm>
#include <optional>

namespace quarrow::web {
namespace {

std::string_view trim(std::string_view text) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The product token at the start of a user-agent value ("Foobot/2.1" names "Foobot").
std::string_view product_token(std::string_view value) {
  if (value.starts_with('*')) return "*";
  std::size_t end = 0;
  while (end < value.size()) {
    char c = value[end];
    bool token_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    if (!token_char) break;
    ++end;
  }
  return value.substr(0, end);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters a URI never needs to escape (RFC 3986 section 2.3): "%7E"
// and "~" name the same path, while "%2F" and "/" do not.
bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_escape(std::string& out, unsigned char byte) {
  static constexpr char k_digits[] = "0123456789ABCDEF";
  out += '%';
  out += k_digits[byte >> 4];
  out += k_digits[byte & 0xF];
}

// Octets outside ASCII are percent-encoded, escapes of unreserved characters
// decoded and the other escapes given upper-case digits, so a pattern and a
// URL's path compare octet for octet (RFC 9309 section 2.2.2).
std::string normalise_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (byte >= 0x80) {
      append_escape(out, byte);
    } else if (byte == '%' && high >= 0 && low >= 0) {
      auto escaped = static_cast<unsigned char>(high * 16 + low);
      if (is_unreserved(escaped)) out += static_cast<char>(escaped);
      else append_escape(out, escaped);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Line {
  std::string_view key;
  std::string_view value;
};

// "key: value # comment" with blanks trimmed; none for a line without a colon.
std::optional<Line> split_line(std::string_view line) {
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return Line{trim(line.substr(0, colon)), trim(line.substr(colon + 1))};
}

// `pattern` (with "*" wildcards, "$" already taken off into `anchored`) matched
// against the start of `path`, or against all of it when anchored.
bool pattern_matches(std::string_view pattern, bool anchored, std::string_view path) {
  std::size_t p = 0, s = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  for (;;) {
    if (p == pattern.size()) {
      if (!anchored || s == path.size()) return true;
    } else if (pattern[p] == '*') {
      star = p++;
      resume = s;
      continue;
    } else if (s < path.size() && pattern[p] == path[s]) {
      ++p;
      ++s;
      continue;
    }
    // Mismatch (or an anchored pattern ended early): let the last "*" take one more octet.
    if (star == std::string_view::npos || resume >= path.size()) return false;
    p = star + 1;
    s = ++resume;
  }
}

bool rule_matches(const RobotsRule& rule, std::string_view path) {
  std::string_view pattern = rule.pattern;
  bool anchored = pattern.ends_with('$');
  if (anchored) pattern.remove_suffix(1);
  return pattern_matches(pattern, anchored, path);
}

}  // namespace

std::vector<RobotsRule> robots_rules_for(std::string_view robots_txt, std::string_view token) {
  std::vector<RobotsRule> named, any;
  bool named_seen = false;
  // The agents of the group being read; a user-agent line after rules starts a new group.
  bool in_agent_lines = false, group_named = false, group_any = false;
  // A UTF-8 byte-order mark is no part of the first line.
  if (robots_txt.starts_with("\xEF\xBB\xBF")) robots_txt.remove_prefix(3);
  while (!robots_txt.empty()) {
    std::size_t end = robots_txt.find_first_of("\r\n");
    std::string_view raw = robots_txt.substr(0, end);
    robots_txt.remove_prefix(end == std::string_view::npos ? robots_txt.size() : end + 1);
    auto line = split_line(raw);
    if (!line) continue;
    if (equals_ignoring_case(line->key, "user-agent")) {
      if (!in_agent_lines) group_named = group_any = false;
      in_agent_lines = true;
      std::string_view agent = product_token(line->value);
      if (agent == "*") {
        group_any = true;
      } else if (!agent.empty() && equals_ignoring_case(agent, token)) {
        group_named = named_seen = true;
      }
      continue;
    }
    bool allow = equals_ignoring_case(line->key, "allow");
    if (!allow && !equals_ignoring_case(line->key, "disallow")) continue;  // sitemap and other records
    in_agent_lines = false;
    if (line->value.empty()) continue;  // an empty rule matches nothing
    RobotsRule rule{allow, normalise_percent(line->value)};
    if (group_named) named.push_back(rule);
    if (group_any) any.push_back(std::move(rule));
  }
  return named_seen ? named : any;
}

bool robots_allows(const std::vector<RobotsRule>& rules, std::string_view path) {
  if (path == "/robots.txt") return true;
  std::string target = normalise_percent(path);
  std::size_t best_length = 0;
  bool best_allow = true, matched = false;
  for (const auto& rule : rules) {
    if (!rule_matches(rule, target)) continue;
    std::size_t length = rule.pattern.size();
    if (!matched || length > best_length) {
      best_length = length;
      best_allow = rule.allow;
      matched = true;
    } else if (length == best_length && rule.allow) {
      best_allow = true;
    }
  }
  return best_allow;
}

bool robots_allows(std::string_view robots_txt, std::string_view token, std::string_view path) {
  return robots_allows(robots_rules_for(robots_txt, token), path);
}

}  // namespace quarrow::web
