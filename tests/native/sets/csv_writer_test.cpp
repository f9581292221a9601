/*
 * Checks the two steps of a CSV export: csv_destination decides whether a path may be written, and
 * write_csv_file puts a UTF-8 byte order mark and the text there. The write tests work in a
 * temporary home and list its folder afterwards, so a stray working file would show up.
 */
#include "sets/csv_writer.h"

#include <gtest/gtest.h>

#include "set_file_fixtures.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

TEST(CsvWriterTest, AcceptsOnlyAbsoluteCsvPaths) {
  struct Case {
    std::string dest;
    bool accepted;
  };
  // The extension matches in any letter case, but the name needs something before it: "/data/.csv"
  // is refused while "/data/.hidden.csv" passes.
  for (const Case& c : std::vector<Case>{{"/data/out.csv", true},
                                         {"/data/out.CSV", true},
                                         {"/data/a.b.Csv", true},
                                         {"/data/.hidden.csv", true},
                                         {"out.csv", false},
                                         {"data/out.csv", false},
                                         {"/data/out.txt", false},
                                         {"/data/.csv", false},
                                         {"/data/out.csv.txt", false},
                                         {"/data/csv", false},
                                         {"/data/out.", false},
                                         {"", false}}) {
    auto result = csv_destination(c.dest);
    EXPECT_EQ(result.has_value(), c.accepted) << c.dest;
    if (!c.accepted) {
      EXPECT_EQ(result.error(), "CSV 파일의 전체 경로만 쓸 수 있습니다.") << c.dest;
    }
  }
}

TEST(CsvWriterTest, WritesByteOrderMarkThenText) {
  TempHome home;
  auto path = home.root() / "기록.csv";
  ASSERT_TRUE(write_csv_file(path, ""));
  EXPECT_EQ(read_bytes(path), "\xEF\xBB\xBF");
  // The second write to the same path replaces the first, so only one mark is expected.
  ASSERT_TRUE(write_csv_file(path, "날짜,점수\r\n2024-01-01,27\r\n"));
  EXPECT_EQ(read_bytes(path), "\xEF\xBB\xBF날짜,점수\r\n2024-01-01,27\r\n");
  EXPECT_EQ(folder_names(home.root()), (std::vector<std::string>{"home", "기록.csv"}));

  // The parent folder is missing and is not created; the caller gets the sentence for ENOENT.
  auto failed = write_csv_file(home.root() / "absent" / "x.csv", "a");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "파일이나 폴더가 없습니다.");
}

// Any name the folder takes, however long, is written.
TEST(CsvWriterTest, AnyNameTheFolderTakesIsWritten) {
  TempHome home;
  for (const auto& name : long_file_names(".csv")) {
    auto written = write_csv_file(home.root() / name, "a,b\r\n");
    ASSERT_TRUE(written) << name.size() << " bytes: " << written.error();
    // The mark is a literal of its own because a hex escape takes every hex digit after it, and
    // the "a" of the text would be read as part of \xBF.
    EXPECT_EQ(read_bytes(home.root() / name), std::string("\xEF\xBB\xBF") + "a,b\r\n");
  }
  EXPECT_EQ(folder_names(home.root()).size(), 4u) << "the home folder and the three files, no working file";
}

}  // namespace
}  // namespace quarrow::testing
