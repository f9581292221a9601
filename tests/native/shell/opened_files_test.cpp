/*
 * Checks which launch arguments count as set files and how their paths become absolute. A suffix
 * rule comes first, then the two routes an argument can take: a list forwarded by a later launch
 * and the first launch's argc/argv. Both keep the argument order and resolve relative names
 * against a folder the caller passes in.
 */
#include "shell/opened_files.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

TEST(OpenedFiles, SetFileExtensionRules) {
  struct Case {
    const char* path;
    bool set_file;
  };
  // Only the last extension of the final name counts, in either letter case, and a name that is
  // just ".vrno" has none.
  const Case cases[] = {
      {"/sets/a.VRNO", true},        {"/sets/b.dedudozi", true}, {"/sets/a.b.vrno", true},
      {"notes.txt", false},          {"/sets/.vrno", false},     {"/sets/a.vrno.", false},
      {"..", false},                 {"/sets/", false},          {"/sets/a.vrnox", false},
      {"/sets.vrno/readme", false},  {"", false},                {"x.DeDuDoZi", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_set_file(c.path), c.set_file) << c.path;
}

TEST(OpenedFiles, LaterLaunchPathsResolveAgainstTheirOwnFolder) {
  EXPECT_EQ(forwarded_set_files({"quarrow-app", "b.vrno", "notes.txt", "/abs/c.vrno", "../d.VRNO"}, "/home/l/sets"),
            (std::vector<std::string>{"/home/l/sets/b.vrno", "/abs/c.vrno", "/home/l/d.VRNO"}));
  EXPECT_TRUE(forwarded_set_files({"quarrow-app"}, "/").empty());
}

TEST(OpenedFiles, FirstLaunchPathsResolveAgainstItsFolder) {
  std::string args[] = {"quarrow-app", "rel.vrno", "notes.txt", "/abs/c.vrno", "../d.VRNO", "sub/./e.dedudozi"};
  // The pointers lead into args, so args must stay unchanged and alive while argv is used.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  EXPECT_EQ(collect_opened_files(static_cast<int>(argv.size()), argv.data(), "/home/l/sets"),
            (std::vector<std::string>{"/home/l/sets/rel.vrno", "/abs/c.vrno", "/home/l/d.VRNO", "/home/l/sets/sub/e.dedudozi"}));
  EXPECT_TRUE(collect_opened_files(1, argv.data(), "/home/l").empty());
}

}  // namespace
}  // namespace quarrow
