#include "backup/file_copy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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

Result<void> copy_contents(int from, int to, off_t size) {
  off_t done = 0;
  while (done < size) {
    ssize_t n = ::sendfile(to, from, nullptr, static_cast<std::size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (n == 0) break;  // the source shrank meanwhile
    done += n;
  }
  return ok();
}

}  // namespace

Result<void> copy_file_durable(const fs::path& source, const fs::path& target) {
  auto opened = open_regular_file(source);
  if (!opened) return fail(io_error_text(opened.error().not_regular() ? EISDIR : opened.error().system_error));
  Fd in{*opened};
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return fail(io_error_text(errno));

  fs::path temp = unique_temp_sibling(target);
  Fd out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644)};
  if (out.fd < 0) return fail(io_error_text(errno));
  auto copied = copy_contents(in.fd, out.fd, st.st_size);
  if (copied && ::fsync(out.fd) != 0) copied = fail(io_error_text(errno));
  int closed = ::close(std::exchange(out.fd, -1));
  if (copied && closed != 0) copied = fail(io_error_text(errno));
  if (copied) copied = rename_durable(temp, target);
  if (!copied) ::unlink(temp.c_str());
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
