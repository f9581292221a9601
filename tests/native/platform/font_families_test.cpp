// The installed font families against what fontconfig's own lister prints.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/font_families.h"

namespace quarrow {
namespace {

// The family names `fc-list : family` prints: one font a line, its names in
// every language separated by commas (a comma inside a name is escaped).
std::vector<std::string> listed_by_fc_list() {
  std::vector<std::string> names;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("fc-list : family 2>/dev/null", "r"), pclose);
  if (!pipe) return names;
  std::string line;
  for (int c = std::fgetc(pipe.get()); c != EOF; c = std::fgetc(pipe.get())) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    std::string name;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        name += line[++i];
      } else if (line[i] == ',') {
        names.push_back(name);
        name.clear();
      } else {
        name += line[i];
      }
    }
    if (!name.empty()) names.push_back(name);
    line.clear();
  }
  return names;
}

TEST(FontFamilies, HoldsEveryNameOfEveryInstalledFontOnce) {
  auto expected = listed_by_fc_list();
  if (expected.empty()) GTEST_SKIP() << "fc-list lists no fonts here";
  auto families = installed_font_families();
  EXPECT_TRUE(std::ranges::is_sorted(families));
  EXPECT_EQ(std::ranges::adjacent_find(families), families.end());
  for (const auto& name : expected) EXPECT_TRUE(std::ranges::binary_search(families, name)) << name;
  // Nothing that fontconfig does not list.
  std::ranges::sort(expected);
  for (const auto& name : families) EXPECT_TRUE(std::ranges::binary_search(expected, name)) << name;
  // fontconfig keeps its configuration for the life of the process; let it go
  // so the leak checker sees only what the listing itself might keep.
  FcFini();
}

}  // namespace
}  // namespace quarrow
