/*
 * Turns libzip error codes into Korean sentences for the user and sorts the codes into damaged and
 * unsupported archives. An error object is first checked for a system cause, and otherwise its
 * English text goes to standard error and its code picks the sentence.
 */
#include "platform/zip_text.h"

#include <zip.h>

#include <iostream>

#include "platform/fs.h"

namespace quarrow {

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into the string before zip_error_fini releases the library's text.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string zip_cause_text(int code) {
  switch (code) {
    case ZIP_ER_CRC: return "내용이 기록된 검사값과 맞지 않습니다.";
    case ZIP_ER_EOF: return "파일이 중간에 잘려 있습니다.";
    case ZIP_ER_INCONS: return "파일의 목록과 내용이 서로 맞지 않습니다.";
    default:
      if (is_zip_unsupported(code)) return "이 앱이 풀 수 없는 방식으로 압축되었거나 암호가 걸려 있습니다.";
      // ZIP_ER_ZLIB and ZIP_ER_COMPRESSED_DATA: the deflated data does not inflate.
      return "압축된 내용을 풀 수 없습니다.";
  }
}

bool is_zip_damage(int code) {
  switch (code) {
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_INCONS:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_NOZIP: return true;
    default: return false;
  }
}

// Shares no code with is_zip_damage, so an archive is not reported as both.
bool is_zip_unsupported(int code) {
  switch (code) {
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return true;
    default: return false;
  }
}

std::string zip_cause_text(const zip_error* error) {
  // libzip's error functions take a non-const pointer.
  auto* details = const_cast<zip_error_t*>(error);
  // A system-type error whose errno is 0 has no system cause to tell, so it falls through to the
  // zip code.
  if (zip_error_system_type(details) == ZIP_ET_SYS && zip_error_code_system(details) != 0)
    return io_error_text(zip_error_code_system(details));
  std::cerr << "zip error: " << zip_error_strerror(details) << "\n";
  return zip_cause_text(zip_error_code_zip(details));
}

std::string zip_archive_cause_text(zip* archive) { return zip_cause_text(zip_get_error(archive)); }

}  // namespace quarrow
