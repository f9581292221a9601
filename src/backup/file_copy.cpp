/*
 * Three ways to copy a file, and a test for a taken name. Two hand over to copy_into_place and
 * differ in the working file's base name and in who flushes the folder. The third writes straight
 * to the target and cleans up after itself.
 */
#include "backup/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/copy_bytes.h"
#include "platform/fs.h"

namespace quarrow::backup {
namespace {

// Closes the descriptor when the scope ends.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<void> copy_file_durable(const fs::path& source, const fs::path& target) {
  return copy_into_place(source, target, target, WorkingFile::FolderFlush::Now);
}

Result<void> copy_file_flushed(const fs::path& source, const fs::path& target, const fs::path& working_base) {
  return copy_into_place(source, target, working_base, WorkingFile::FolderFlush::ByCaller);
}

Result<void> copy_file_into(const fs::path& source, const fs::path& target, const StopCheck& stop) {
  auto opened = open_for_copy(source);
  if (!opened) return fail(opened.error());
  Fd in{opened->first};
  // O_EXCL makes the file surely this call's own, so the unlink below cannot remove one that was
  // there before.
  Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644)};
  if (out.fd < 0) return fail(io_error_text(errno));
  auto copied = copy_bytes(in.fd, out.fd, opened->second, [&stop] { return work_is_stopped(stop); });
  // A write error may show only at close, so it fails the copy too. The exchange leaves -1 behind,
  // which keeps the destructor from closing the descriptor twice.
  if (copied && ::close(std::exchange(out.fd, -1)) != 0) copied = fail(io_error_text(errno));
  if (!copied) ::unlink(target.c_str());
  return copied;
}

bool has_entry(const fs::path& path) {
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  // A name that cannot be examined counts as taken: nothing gets written over it.
  return status.type() != fs::file_type::not_found;
}

}  // namespace quarrow::backup
