#include "backup/file_copy.h"

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

  auto temp = WorkingFile::create(target, target, "part");
  if (!temp) return fail(io_error_text(temp.error(), target));
  auto copied = copy_contents(in.fd, temp->fd(), st.st_size);
  if (copied) copied = temp->place_at(target);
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
