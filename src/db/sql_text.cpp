/*
 * Walks SQL text with one position that only moves forward. At each position fold_blanks tries
 * skip_blanks_and_comments first, then quoted_end, and otherwise copies a single byte. Quoted text
 * is copied whole, so comment marks inside it stay text.
 */
#include "db/sql_text.h"

namespace quarrow {
namespace {

// As SQLite's tokenizer counts blanks.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the quoted text opening at `at` ends, its closing quote included; a
// doubled quote inside it is part of the text.
std::size_t quoted_end(std::string_view sql, std::size_t at) {
  const char close = sql[at] == '[' ? ']' : sql[at];
  std::size_t next = at + 1;
  for (;;) {
    std::size_t end = sql.find(close, next);
    if (end == std::string_view::npos) return sql.size();
    // A bracket has no doubled form, so the first ] ends it. In 'it''s' the quote at 3 is followed
    // by another, so the search resumes at 5, finds the quote at 6 and returns 7.
    if (close == ']' || end + 1 >= sql.size() || sql[end + 1] != close) return end + 1;
    next = end + 2;
  }
}

bool opens_quote(char c) { return c == '\'' || c == '"' || c == '`' || c == '['; }

}  // namespace

std::size_t skip_blanks_and_comments(std::string_view sql, std::size_t at) {
  while (at < sql.size()) {
    if (is_blank(sql[at])) {
      ++at;
    } else if (sql.substr(at, 2) == "--") {
      std::size_t end = sql.find('\n', at);
      at = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(at, 2) == "/*") {
      std::size_t end = sql.find("*/", at + 2);
      at = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  return at;
}

std::string fold_blanks(std::string_view sql) {
  std::string folded;
  folded.reserve(sql.size());
  std::size_t at = skip_blanks_and_comments(sql, 0);
  while (at < sql.size()) {
    if (std::size_t after = skip_blanks_and_comments(sql, at); after != at) {
      if (after < sql.size()) folded.push_back(' ');
      at = after;
    } else if (opens_quote(sql[at])) {
      std::size_t end = quoted_end(sql, at);
      folded.append(sql.substr(at, end - at));
      at = end;
    } else {
      folded.push_back(sql[at++]);
    }
  }
  return folded;
}

}  // namespace quarrow
