#include "platform/copy_bytes.h"

#include <sys/sendfile.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/fs.h"

namespace quarrow {
namespace {

// The most one call copies: small enough that a stop is seen within a
// fraction of a second on a slow disk, large enough to cost nothing.
constexpr off_t k_copy_chunk = 8 << 20;

}  // namespace

Result<void> copy_bytes(int from, int to, off_t size, const StopCheck& stop) {
  off_t done = 0;
  while (done < size) {
    if (stop && stop()) return fail(std::string(k_program_ending_text));
    ssize_t n = ::sendfile(to, from, nullptr, static_cast<std::size_t>(std::min(size - done, k_copy_chunk)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (n == 0) break;  // the source shrank meanwhile
    done += n;
  }
  return ok();
}

}  // namespace quarrow
