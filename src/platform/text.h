#pragma once
// Text helpers over UTF-8: Unicode white space, code-point counts, ASCII case.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarrow {

// True for the code points Unicode calls white space (U+3000 included).
bool is_unicode_space(char32_t c);

// The text without Unicode white space at either end.
std::string_view trim_unicode(std::string_view text);

// True when the text is empty or holds only Unicode white space.
inline bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

// Decodes the code point at byte `i` and moves `i` past it; a byte that starts
// no valid sequence gives U+FFFD and moves one byte.
char32_t next_code_point(std::string_view text, std::size_t& i);

// True when any code point of the text is Unicode white space.
bool contains_unicode_space(std::string_view text);

// Counts code points; every byte that starts no valid sequence counts as one.
std::size_t code_point_count(std::string_view text);

// The last `n` code points of the text (the whole text when it is shorter).
std::string_view last_code_points(std::string_view text, std::size_t n);

// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace quarrow
