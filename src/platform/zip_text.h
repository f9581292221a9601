#pragma once
// What the zip library's errors mean to the learner: one Korean sentence per
// cause, shared by set files and backup archives. The library's own English
// goes to standard error.
#include <string>

struct zip_error;
struct zip;

namespace quarrow {

// The zip library's own English text for one of its error codes, for standard error.
std::string zip_error_text(int code);

// The sentence for one of the zip library's error codes: data cut short, a
// checksum or a listing that does not agree, compressed data that cannot be
// inflated, a method or encryption this program does not read.
std::string zip_cause_text(int code);

// True for the codes of a damaged archive (as opposed to one this program
// cannot read, or a failure of the system or the library itself).
bool is_zip_damage(int code);
// True for an archive packed in a way this program does not read.
bool is_zip_unsupported(int code);

// The sentence for a zip library error as it happened: a system error
// behind it (a full disk, a refused permission, a missing folder…) is told as
// io_error_text tells it (platform/fs.h), any other by its code.
std::string zip_cause_text(const zip_error* error);
// The same for the last error of an open archive.
std::string zip_archive_cause_text(zip* archive);

}  // namespace quarrow
