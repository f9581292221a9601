#include "platform/working_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/fs.h"

namespace quarrow {
namespace {

// Tries at new random names before a write gives up; a taken name is never reused.
constexpr int k_name_attempts = 8;

// True when `name` in the folder is the very file open as `fd`, with no other name.
bool names_lone_file(int folder_fd, const char* name, int fd) {
  struct stat named {}, opened {};
  return ::fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         S_ISREG(opened.st_mode) && opened.st_nlink == 1 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

enum class Lock { held, taken_by_another, unsupported };

Lock lock_without_waiting(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return Lock::held;
  return errno == EWOULDBLOCK ? Lock::taken_by_another : Lock::unsupported;
}

struct FolderFd {
  int fd;
  ~FolderFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<WorkingFile, int> WorkingFile::create(const std::filesystem::path& final_path,
                                                    const std::filesystem::path& base, std::string_view suffix) {
  if (final_path.filename().native().size() > longest_name_in(final_path.parent_path()))
    return std::unexpected(ENAMETOOLONG);
  const std::filesystem::path folder = base.parent_path().empty() ? "." : base.parent_path();
  int error = EEXIST;
  for (int attempt = 0; attempt < k_name_attempts && error == EEXIST; ++attempt) {
    std::filesystem::path path = unique_temp_sibling(base, suffix);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = errno;
      continue;
    }
    // A clean-up that found the file before it was locked may have it, or
    // have removed it already: the write goes to a new name then.
    Lock lock = lock_without_waiting(fd);
    FolderFd folder_fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    bool ours = lock != Lock::taken_by_another &&
                (folder_fd.fd < 0 || names_lone_file(folder_fd.fd, path.filename().c_str(), fd));
    if (ours) return WorkingFile(fd, std::move(path));
    ::close(fd);
    error = EEXIST;
  }
  return std::unexpected(error);
}

WorkingFile::WorkingFile(WorkingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), placed_(other.placed_) {
  other.path_.clear();
}

WorkingFile::~WorkingFile() {
  if (fd_ < 0) return;
  // Removed while still locked, so that no clean-up sees it free before it goes.
  if (!placed_) ::unlink(path_.c_str());
  ::close(fd_);
}

Result<void> WorkingFile::place_at(const std::filesystem::path& final_path, FolderFlush flush) {
  if (::fsync(fd_) != 0) return fail(io_error_text(errno, path_));
  if (flush == FolderFlush::ByCaller) {
    if (::rename(path_.c_str(), final_path.c_str()) != 0) return fail(io_error_text(errno, final_path));
    placed_ = true;
    return ok();
  }
  auto placed = rename_durable(path_, final_path);
  placed_ = placed.has_value();
  return placed;
}

bool remove_if_abandoned(int folder_fd, const char* name) {
  int fd = ::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // Held while the name is checked and removed, so that no write can take the file meanwhile.
  bool removed = lock_without_waiting(fd) == Lock::held && names_lone_file(folder_fd, name, fd) &&
                 ::unlinkat(folder_fd, name, 0) == 0;
  ::close(fd);
  return removed;
}

void remove_abandoned_working_files(const std::filesystem::path& base, std::string_view suffix) {
  const std::filesystem::path folder = base.parent_path().empty() ? "." : base.parent_path();
  const std::string stem = temp_sibling_stem(base, suffix);
  int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(opened), ::closedir);
  if (!listing) {
    ::close(opened);
    return;
  }
  const int folder_fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    if (temp_sibling_final_name(entry->d_name, suffix) != std::string_view(stem)) continue;
    remove_if_abandoned(folder_fd, entry->d_name);
  }
}

}  // namespace quarrow
