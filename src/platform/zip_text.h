#pragma once
// The zip library's own English text for one of its error codes, as set files
// and backup archives report them.
#include <string>

struct zip_error;
struct zip;

namespace quarrow {

std::string zip_error_text(int code);

// The text of a zip library error as it happened, with the system error
// behind it. A write that ran out of disk space reads as the learner's
// disk-full sentence, as every other file write does (platform/fs.h).
std::string zip_error_text(const zip_error* error);
// The same for the last error of an open archive.
std::string zip_archive_error_text(zip* archive);

}  // namespace quarrow
