#include "backup/file_copy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs.h"
#include "platform/working_file.h"

namespace quarrow::backup {
namespace {

// The most one call copies: small enough that a stop is seen within a
// fraction of a second on a slow disk, large enough to cost nothing.
constexpr off_t k_copy_chunk = 8 << 20;

// Closes the descriptor when the scope ends.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Stops between chunks once `stop` (when given) says so.
Result<void> copy_contents(int from, int to, off_t size, const StopCheck& stop) {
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

}  // namespace

Result<void> copy_file_durable(const fs::path& source, const fs::path& target) {
  auto opened = open_source(source);
  if (!opened) return fail(opened.error());
  Fd in{opened->first};
  auto temp = WorkingFile::create(target, target, "part");
  if (!temp) return fail(io_error_text(temp.error(), target));
  auto copied = copy_contents(in.fd, temp->fd(), opened->second, {});
  if (copied) copied = temp->place_at(target);
  return copied;
}

Result<void> copy_file_into(const fs::path& source, const fs::path& target, const StopCheck& stop) {
  auto opened = open_source(source);
  if (!opened) return fail(opened.error());
  Fd in{opened->first};
  Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644)};
  if (out.fd < 0) return fail(io_error_text(errno));
  auto copied = copy_contents(in.fd, out.fd, opened->second, [&stop] { return work_is_stopped(stop); });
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

void remove_tree_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace quarrow::backup
