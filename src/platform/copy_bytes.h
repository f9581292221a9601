#pragma once
// Copying the bytes of one open file into another, a chunk at a time.
#include <sys/types.h>

#include "platform/program_end.h"
#include "platform/result.h"

namespace quarrow {

// Copies `size` bytes from the current offsets of `from` to `to`; a source
// that shrank meanwhile ends the copy early. Stops between chunks once `stop`
// (when given) says so, with k_program_ending_text. Errors are the learner's
// sentences (io_error_text).
Result<void> copy_bytes(int from, int to, off_t size, const StopCheck& stop = {});

}  // namespace quarrow
