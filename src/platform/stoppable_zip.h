#pragma once
// A zip archive read through a source of our own: every read the zip library
// makes, one or a few for each entry of the directory while it opens the
// archive, then the data of each entry, first asks whether to stop, and
// fails with ZIP_ER_CANCELLED once the program ends or the caller's stop
// says so. Opening an archive of a million entries is then stopped as soon
// as its reading is.
#include <expected>

#include "platform/program_end.h"

struct zip;

namespace quarrow {

// Opens the archive in the file open at `fd` for reading. The archive owns
// `fd` from then on and closes it with itself; when the open fails, `fd` is
// closed at once. The error is the zip library's code.
std::expected<zip*, int> open_stoppable_zip(int fd, StopCheck stop);

}  // namespace quarrow
