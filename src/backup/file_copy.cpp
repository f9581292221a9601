#include "backup/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/copy_bytes.h"
#include "platform/fs.h"
#include "platform/working_file.h"

namespace quarrow::backup {
namespace {

// Closes the descriptor when the scope ends.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The source, open for reading, and its size.
Result<std::pair<int, off_t>> open_source(const fs::path& source) {
  auto opened = open_regular_file(source);
  if (!opened) return fail(io_error_text(opened.error().not_regular() ? EISDIR : opened.error().system_error));
  struct stat st {};
  if (::fstat(*opened, &st) != 0) {
    int error = errno;
    ::close(*opened);
    return fail(io_error_text(error));
  }
  return std::pair{*opened, st.st_size};
}

// Copies `source` to a working file named for `working_base`, then places it at `target`.
Result<void> copy_through_working_file(const fs::path& source, const fs::path& target, const fs::path& working_base,
                                       WorkingFile::FolderFlush flush) {
  auto opened = open_source(source);
  if (!opened) return fail(opened.error());
  Fd in{opened->first};
  auto temp = WorkingFile::create(target, working_base, "part");
  if (!temp) return fail(io_error_text(temp.error(), target));
  auto copied = copy_bytes(in.fd, temp->fd(), opened->second, {});
  if (copied) copied = temp->place_at(target, flush);
  return copied;
}

}  // namespace

Result<void> copy_file_durable(const fs::path& source, const fs::path& target) {
  return copy_through_working_file(source, target, target, WorkingFile::FolderFlush::Now);
}

Result<void> copy_file_flushed(const fs::path& source, const fs::path& target, const fs::path& working_base) {
  return copy_through_working_file(source, target, working_base, WorkingFile::FolderFlush::ByCaller);
}

Result<void> copy_file_into(const fs::path& source, const fs::path& target, const StopCheck& stop) {
  auto opened = open_source(source);
  if (!opened) return fail(opened.error());
  Fd in{opened->first};
  Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644)};
  if (out.fd < 0) return fail(io_error_text(errno));
  auto copied = copy_bytes(in.fd, out.fd, opened->second, [&stop] { return work_is_stopped(stop); });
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
