/*
 * Walks UTF-8 text forwards and backwards for the trimming, counting and cutting helpers. They
 * rest on decode_at, which takes at least one byte even from malformed input, so each scan
 * advances. previous_start finds boundaries from the end and checks them with the same decoder.
 * The views returned point into the caller's text and last no longer than it does.
 */
#include "platform/text.h"

namespace quarrow {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 lead byte's sequence, 1 for a stray byte.
std::size_t sequence_length(unsigned char lead) {
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so these count
  // as stray bytes, as a lone continuation byte does.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Decodes the code point at `i`; `length` receives the bytes it takes.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t want = sequence_length(p[i]);
  // `i` must be inside the text. A sequence cut off by the end takes one byte only, so the scan
  // resumes at the very next one.
  if (want == 1 || i + want > s.size()) {
    length = 1;
    return p[i] < 0x80 ? p[i] : 0xFFFD;
  }
  for (std::size_t k = 1; k < want; ++k) {
    if (!is_continuation(p[i + k])) {
      length = 1;
      return 0xFFFD;
    }
  }
  length = want;
  // The lead byte gives its low bits and each later byte six more: E3 80 80 starts as 3, becomes
  // 0xC0, then 0x3000.
  char32_t c = want == 2 ? (p[i] & 0x1F) : want == 3 ? (p[i] & 0x0F) : (p[i] & 0x07);
  for (std::size_t k = 1; k < want; ++k) c = (c << 6) | (p[i + k] & 0x3F);
  return c;
}

// Start of the code point that ends right before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  std::size_t back = 0;
  while (start > 0 && back < 3 && is_continuation(static_cast<unsigned char>(s[start]))) {
    --start;
    ++back;
  }
  std::size_t length = 0;
  decode_at(s, start, length);
  // The sequence must end exactly at `end`. For "A" followed by a stray 0x80, stepping back
  // reaches "A", which is one byte long and ends too early, so the stray byte stands alone. `end`
  // must be above 0.
  return start + length == end ? start : end - 1;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!is_unicode_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  // Stops at `begin`, so a text of white space alone gives an empty view.
  while (end > begin) {
    std::size_t start = previous_start(text, end);
    std::size_t length = 0;
    if (!is_unicode_space(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

char32_t next_code_point(std::string_view text, std::size_t& i) {
  std::size_t length = 0;
  char32_t c = decode_at(text, i, length);
  i += length;
  return c;
}

bool contains_unicode_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (is_unicode_space(next_code_point(text, i))) return true;
  return false;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  // decode_at sets `length` in the body before the loop header adds it to `i`.
  for (std::size_t i = 0, length = 0; i < text.size(); i += length, ++count) decode_at(text, i, length);
  return count;
}

std::string_view last_code_points(std::string_view text, std::size_t n) {
  std::size_t start = text.size();
  for (std::size_t taken = 0; taken < n && start > 0; ++taken) start = previous_start(text, start);
  return text.substr(start);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Compared by hand rather than with tolower, so the locale plays no part and the bytes of
  // multi-byte sequences stay as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace quarrow
