/*
 * Lets libzip read an archive from a plain descriptor through a callback source, so that a stop
 * can interrupt its reads. open_stoppable_zip gives libzip a heap-made StoppableFile, and each
 * command libzip sends comes back through the callback to handle. Seek moves a logical position,
 * and read serves bytes from there, out of a read-ahead window or straight from the file. A
 * failure returns -1 and leaves its codes in a shared error record, which libzip fetches with a
 * later command. The object lives until libzip sends the free command.
 */
#include "platform/stoppable_zip.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quarrow {
namespace {

// The directory is read in small pieces, a record at a time: they are
// served from one window of the file read ahead at once.
constexpr std::size_t k_window_bytes = 64 << 10;

// Owns the descriptor and must be made with new, because the free command deletes it from inside
// handle.
class StoppableFile {
 public:
  StoppableFile(int fd, StopCheck stop) : fd_(fd), stop_(std::move(stop)), window_(new std::uint8_t[k_window_bytes]) {
    zip_error_init(&error_);
  }
  ~StoppableFile() {
    ::close(fd_);
    zip_error_fini(&error_);
  }
  StoppableFile(const StoppableFile&) = delete;
  StoppableFile& operator=(const StoppableFile&) = delete;

  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);

 private:
  // Records the error and gives -1, so that a caller can return the result directly.
  zip_int64_t failed(int zip_code, int system_errno) {
    zip_error_set(&error_, zip_code, system_errno);
    return -1;
  }
  zip_int64_t stat(zip_stat_t* out);
  zip_int64_t read(std::uint8_t* data, zip_uint64_t length);
  // Reads up to `length` bytes at `offset` straight from the file; the count read, or -1.
  zip_int64_t read_at(std::uint64_t offset, std::uint8_t* data, std::size_t length);

  int fd_;
  StopCheck stop_;
  zip_error_t error_{};
  // The logical read position. The descriptor's own offset is never used, since reads go through
  // pread.
  std::uint64_t position_ = 0;
  std::unique_ptr<std::uint8_t[]> window_;
  // The window holds the file's bytes from window_start_ up to window_start_ + window_size_; size
  // 0 means nothing is loaded yet.
  std::uint64_t window_start_ = 0;
  std::size_t window_size_ = 0;
};

zip_int64_t StoppableFile::stat(zip_stat_t* out) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return failed(ZIP_ER_READ, errno);
  zip_stat_init(out);
  // Only the fields marked valid here are filled in; the size comes from the descriptor at the
  // time of the call.
  out->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
  out->size = static_cast<zip_uint64_t>(info.st_size);
  out->mtime = info.st_mtime;
  return sizeof(zip_stat_t);
}

zip_int64_t StoppableFile::read_at(std::uint64_t offset, std::uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    // pread may give fewer bytes than asked, so the loop goes on until the request is full or the
    // file ends. A short count therefore means end of file.
    ssize_t n = ::pread(fd_, data + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(ZIP_ER_READ, errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<zip_int64_t>(done);
}

zip_int64_t StoppableFile::read(std::uint8_t* data, zip_uint64_t length) {
  // Asked before the window is looked at, so that even a read served from memory can be cancelled.
  // No system call failed, hence errno 0.
  if (work_is_stopped(stop_)) return failed(ZIP_ER_CANCELLED, 0);
  // The count goes back as a signed number, so a larger request is cut to what that can hold.
  const std::size_t wanted = static_cast<std::size_t>(std::min<zip_uint64_t>(length, SSIZE_MAX));
  // The whole request must lie in the window. With a full window from 0 (65536 bytes), 1000 bytes
  // at 65000 would end at 66000, so the window is loaded anew from 65000. If only 300 bytes of
  // file remain there, the read gives 300.
  const bool in_window = position_ >= window_start_ && position_ - window_start_ + wanted <= window_size_;
  if (!in_window && wanted < k_window_bytes) {
    zip_int64_t filled = read_at(position_, window_.get(), k_window_bytes);
    if (filled < 0) return -1;
    window_start_ = position_;
    window_size_ = static_cast<std::size_t>(filled);
  }
  zip_int64_t n;
  if (wanted < k_window_bytes) {
    const std::size_t offset = static_cast<std::size_t>(position_ - window_start_);
    n = static_cast<zip_int64_t>(std::min(wanted, window_size_ - std::min(offset, window_size_)));
    if (n > 0) std::memcpy(data, window_.get() + offset, static_cast<std::size_t>(n));
  } else {
    // A request as large as the window or larger goes straight into the caller's buffer, which
    // saves a copy and leaves the window as it was.
    n = read_at(position_, data, wanted);
    if (n < 0) return -1;
  }
  position_ += static_cast<std::uint64_t>(n);
  return n;
}

zip_int64_t StoppableFile::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      // Seek and tell are offered because a zip's directory stands at the end of the file. The
      // list must end with -1.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_OPEN:
      position_ = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return read(static_cast<std::uint8_t*>(data), length);
    case ZIP_SOURCE_CLOSE:
      // The descriptor stays open, so that the source can be opened again; the destructor closes
      // it.
      return 0;
    case ZIP_SOURCE_STAT:
      return stat(static_cast<zip_stat_t*>(data));
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_SEEK: {
      struct stat info {};
      if (::fstat(fd_, &info) != 0) return failed(ZIP_ER_SEEK, errno);
      // The size is needed for offsets counted from the end: -22 in a file of 1000 bytes gives
      // 978. An offset out of range gives -1 with error_ already filled in.
      zip_int64_t to = zip_source_seek_compute_offset(position_, static_cast<zip_uint64_t>(info.st_size), data, length,
                                                      &error_);
      if (to < 0) return -1;
      // Only the position moves. The window is kept, since it is matched by file offset and may
      // serve the next read.
      position_ = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(position_);
    case ZIP_SOURCE_FREE:
      // No member may be touched after this.
      delete this;
      return 0;
    default:
      return failed(ZIP_ER_OPNOTSUPP, 0);
  }
}

zip_int64_t stoppable_file_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  return static_cast<StoppableFile*>(user)->handle(data, length, command);
}

}  // namespace

std::expected<zip*, int> open_stoppable_zip(int fd, StopCheck stop) {
  auto* file = new StoppableFile(fd, std::move(stop));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(stoppable_file_callback, file, &error);
  if (!source) {
    // Without a source libzip never took the object over, so it is deleted here, which also closes
    // `fd`.
    delete file;
    int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return std::unexpected(code);
  }
  // On success the archive takes the source over and frees it when it is closed; on failure the
  // source still belongs to this function.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);  // frees `file`, which closes `fd`
    int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return std::unexpected(code);
  }
  zip_error_fini(&error);
  return archive;
}

}  // namespace quarrow
