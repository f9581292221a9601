#include "platform/zip_text.h"

#include <zip.h>

#include <cerrno>

#include "platform/disk_full.h"

namespace quarrow {

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string zip_error_text(const zip_error* error) {
  auto* details = const_cast<zip_error_t*>(error);
  if (zip_error_system_type(details) == ZIP_ET_SYS && zip_error_code_system(details) == ENOSPC) return kDiskFullText;
  return zip_error_strerror(details);
}

std::string zip_archive_error_text(zip* archive) { return zip_error_text(zip_get_error(archive)); }

}  // namespace quarrow
