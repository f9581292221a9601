// The font families this system can draw with, as fontconfig knows them.
#pragma once

#include <string>
#include <vector>

namespace quarrow {

// Every family name of every installed font, in each language the font gives
// its name in, sorted and without repeats. Empty when fontconfig has no fonts.
std::vector<std::string> installed_font_families();

}  // namespace quarrow
