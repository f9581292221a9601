#pragma once
// The file name the print dialog suggests for printing into a file: the
// printed page's title made safe as one file name. GTK adds the extension of
// the chosen output format.
#include <string>
#include <string_view>

namespace quarrow {

// Longest name kept, in bytes; a cut never splits a character.
inline constexpr std::size_t k_print_name_max_bytes = 150;
// The name when the title leaves nothing usable.
inline constexpr const char* k_print_fallback_name = "인쇄";

// The title without the characters a file name cannot hold: path
// separators, characters other systems refuse in file names and control
// characters become blanks, runs of blanks one, leading dots and outer
// blanks go.
std::string print_file_name(std::string_view title);

}  // namespace quarrow
