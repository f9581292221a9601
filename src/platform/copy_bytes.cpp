/*
 * Copies regular files inside the kernel with sendfile, asking between chunks whether to stop.
 * copy_into_place chains the steps: it opens the source, creates a working file, copies up to the
 * size the source had when opened, and places the result at the target only if nothing failed.
 */
#include "platform/copy_bytes.h"

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Without an offset argument sendfile moves the file position of `from` itself, so each round
    // goes on where the last one ended, even after a short copy.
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

Result<std::pair<int, off_t>> open_for_copy(const std::filesystem::path& source) {
  auto opened = open_regular_file(source);
  if (!opened) return fail(io_error_text(opened.error().not_regular() ? EISDIR : opened.error().system_error));
  struct stat st {};
  if (::fstat(*opened, &st) != 0) {
    // Kept before close, which may overwrite errno.
    int error = errno;
    ::close(*opened);
    return fail(io_error_text(error));
  }
  return std::pair{*opened, st.st_size};
}

Result<void> copy_into_place(const std::filesystem::path& source, const std::filesystem::path& target,
                             const std::filesystem::path& working_base, WorkingFile::FolderFlush flush) {
  auto opened = open_for_copy(source);
  if (!opened) return fail(opened.error());
  // From here to the close there is no early return, so a failed create or copy does not leak the
  // source's descriptor.
  auto temp = WorkingFile::create(target, working_base, "part");
  Result<void> copied = temp ? copy_bytes(opened->first, temp->fd(), opened->second)
                             : fail(io_error_text(temp.error(), target));
  ::close(opened->first);
  if (copied) copied = temp->place_at(target, flush);
  return copied;
}

}  // namespace quarrow
