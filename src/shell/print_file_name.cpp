/*
 * Turns a page title into one file name, in a fixed order: refused characters and blanks are
 * collapsed, leading dots and the blank they uncover are dropped, the rest is cut to the byte
 * limit, and an empty result gives way to the fallback.
 */
#include "shell/print_file_name.h"

namespace quarrow {
namespace {

bool is_refused(unsigned char c) {
  if (c < 0x20 || c == 0x7f) return true;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

std::string collapsed(std::string_view title) {
  std::string out;
  bool blank = false;
  for (unsigned char c : title) {
    if (c == ' ' || is_refused(c)) {
      blank = true;
      continue;
    }
    // A blank is written only between two kept characters, so outer runs vanish: " a/ b " gives "a
    // b".
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += static_cast<char>(c);
  }
  return out;
}

// Cuts at most `limit` bytes, backing off to the start of a UTF-8 character.
std::string cut_whole_characters(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte dropped; a continuation byte there means a split character. With
  // three-byte characters and a limit of 4, end moves back to 3.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string print_file_name(std::string_view title) {
  std::string name = collapsed(title);
  const std::size_t dots = name.find_first_not_of('.');
  name.erase(0, dots == std::string::npos ? name.size() : dots);
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  name = cut_whole_characters(std::move(name), k_print_name_max_bytes);
  if (name.empty()) name = k_print_fallback_name;
  return name;
}

}  // namespace quarrow
