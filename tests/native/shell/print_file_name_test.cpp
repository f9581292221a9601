// The file name the print dialog suggests, made from the printed page's title.
#include <gtest/gtest.h>

#include "shell/print_file_name.h"

namespace quarrow {
namespace {

struct NameCase {
  const char* why;
  std::string title;
  std::string name;
};

TEST(PrintFileName, MakesOneSafeFileNameOfTheTitle) {
  const std::vector<NameCase> cases = {
      {"a set and its sheets", "샘플 · Reading 1 · 문제지 + 정답", "샘플 · Reading 1 · 문제지 + 정답"},
      {"separators and refused characters", "a/b\\c:d*e?f\"g<h>i|j", "a b c d e f g h i j"},
      {"control characters and runs of blanks", "  Lecture\t\n 2\x7f  notes  ", "Lecture 2 notes"},
      {"leading dots would hide the file", "..hidden · 문제지", "hidden · 문제지"},
      {"an empty title", "", "인쇄"},
      {"nothing but refused characters and dots", " /// .. ", "인쇄"},
  };
  for (const auto& c : cases) EXPECT_EQ(print_file_name(c.title), c.name) << c.why;
}

TEST(PrintFileName, CutsALongTitleBetweenCharacters) {
  std::string title;
  for (int i = 0; i < 80; ++i) title += "가";  // three bytes each
  EXPECT_EQ(print_file_name(title), title.substr(0, k_print_name_max_bytes));
  const std::string odd = "a" + title;  // the limit now falls inside a character
  EXPECT_EQ(print_file_name(odd), odd.substr(0, k_print_name_max_bytes - 2));
}

}  // namespace
}  // namespace quarrow
