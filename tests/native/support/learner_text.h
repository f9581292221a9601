#pragma once
// Checks of the texts a learner is shown.
#include <algorithm>
#include <cctype>
#include <string>

namespace quarrow::testing {

// True when the text holds an ASCII letter: the system's or a library's
// English, or a path, has reached a text meant to be Korean alone.
inline bool has_latin_letter(const std::string& text) {
  return std::ranges::any_of(text, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace quarrow::testing
