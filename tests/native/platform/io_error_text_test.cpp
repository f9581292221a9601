// The learner's sentences for the system's file errors: Korean alone, one
// for each common cause, with the system's own words on standard error.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/disk_full.h"
#include "platform/fs.h"
#include "support/learner_text.h"

namespace quarrow::testing {
namespace {

// io_error_text is called in two forms, with an errno value and a path, and with a std::error_code
// alone. Both must give the same sentence, but only the first form's line on standard error is
// captured and compared.
TEST(IoErrorText, EachCommonCauseHasItsOwnKoreanSentence) {
  struct Case {
    int code;
    std::string text, detail;
  } cases[] = {
      {ENOENT, "파일이나 폴더가 없습니다.", "No such file or directory (os error 2)"},
      {ENOTDIR, "경로 중간에 폴더가 아닌 파일이 있습니다.", "Not a directory (os error 20)"},
      {EISDIR, "파일이 아니라 폴더입니다.", "Is a directory (os error 21)"},
      {EACCES, "접근 권한이 없습니다.", "Permission denied (os error 13)"},
      {EPERM, "접근 권한이 없습니다.", "Operation not permitted (os error 1)"},
      {EROFS, "읽기 전용 저장 장치라 쓸 수 없습니다.", "Read-only file system (os error 30)"},
      {ENOSPC, kDiskFullText, "No space left on device (os error 28)"},
      {EDQUOT, kDiskFullText, "Disk quota exceeded (os error 122)"},
      {ENAMETOOLONG, "파일 이름이나 경로가 너무 깁니다.", "File name too long (os error 36)"},
      {EMLINK, "파일을 다루지 못했습니다 (시스템 오류 31).", "Too many links (os error 31)"},
  };
  std::set<std::string> sentences;
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // The path contains Latin letters, so the has_latin_letter check below also fails if the path
    // leaks into the learner's sentence.
    const std::string text = io_error_text(c.code, "/home/learner/백업/b.zip");
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, c.text) << c.detail;
    EXPECT_FALSE(has_latin_letter(text)) << text;
    EXPECT_EQ(logged, "file error: " + c.detail + ": /home/learner/백업/b.zip\n");
    // This call runs after the capture has ended, so what it may print does not disturb the
    // comparison above.
    EXPECT_EQ(io_error_text(std::make_error_code(static_cast<std::errc>(c.code))), c.text) << c.detail;
    sentences.insert(text);
  }
  // Ten codes give eight sentences: EACCES and EPERM share one, ENOSPC and EDQUOT another. A new
  // row that shares a sentence changes the 2.
  EXPECT_EQ(sentences.size(), std::size(cases) - 2) << "only the two permission and two disk-full codes share one";
}

}  // namespace
}  // namespace quarrow::testing
