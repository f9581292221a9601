/*
 * Opens and reads regular files, replaces files whole, puts off folder flushes and makes byte
 * strings fit to be UTF-8 text. Functions that return a Result turn a failed system call into a
 * sentence through io_error_text, which also logs the detail. The forms of write_file_atomic end
 * in the one for pieces, which fills a WorkingFile and then places it. Readers start from
 * open_regular_file and must close the descriptor it gives them. Folders waiting for a flush are
 * shared between threads under one mutex.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <mutex>
#include <random>
#include <set>

#include "platform/disk_full.h"
#include "platform/working_file.h"

namespace quarrow {

namespace {

// The sentence for an error code, without the system's words.
std::string learner_io_text(int errno_value) {
  switch (errno_value) {
    case ENOSPC:
    case EDQUOT: return kDiskFullText;
    case ENOENT: return "파일이나 폴더가 없습니다.";
    case ENOTDIR: return "경로 중간에 폴더가 아닌 파일이 있습니다.";
    case EISDIR: return "파일이 아니라 폴더입니다.";
    case EACCES:
    case EPERM: return "접근 권한이 없습니다.";
    case EROFS: return "읽기 전용 저장 장치라 쓸 수 없습니다.";
    case ENAMETOOLONG: return "파일 이름이나 경로가 너무 깁니다.";
    case EEXIST: return "같은 이름의 파일이 이미 있습니다.";
    case EIO: return "저장 장치에서 읽거나 쓰지 못했습니다.";
    case EFBIG: return "파일이 너무 커서 쓸 수 없습니다.";
    default: return "파일을 다루지 못했습니다 (시스템 오류 " + std::to_string(errno_value) + ").";
  }
}

}  // namespace

std::string system_error_detail(int errno_value) {
  return std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) + ")";
}

std::string io_error_text(int errno_value, const fs::path& path) {
  std::string line = "file error: " + system_error_detail(errno_value);
  if (!path.empty()) line += ": " + path_text(path);
  std::cerr << line + "\n";
  return learner_io_text(errno_value);
}

std::string io_error_text(const std::error_code& ec, const fs::path& path) {
  // In these two categories the value is an errno number on Linux, so it can pick a specific
  // sentence. In another category the same number would mean something else.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return io_error_text(ec.value(), path);
  }
  std::cerr << "file error: " + ec.message() + (path.empty() ? "" : ": " + path_text(path)) + "\n";
  return "파일을 다루지 못했습니다.";
}

namespace {

constexpr std::size_t k_temp_tag_digits = 16;

// The longest head of `text` of at most `size` bytes that ends between two
// UTF-8 characters (a name that is not UTF-8 is cut at most three bytes short).
std::string_view utf8_head(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  constexpr int k_longest_tail = 3;
  // text[cut] is the first byte left out. If it is a continuation byte, the cut falls inside a
  // character and moves back to that character's start: with "é" (C3 A9) across the limit, it
  // moves from A9 to C3 and drops both.
  std::size_t cut = size;
  for (int step = 0; step < k_longest_tail && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++step)
    --cut;
  // Still on a continuation byte here means the text is not UTF-8 at this point, so the plain byte
  // cut is used.
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = size;
  return text.substr(0, cut);
}

}  // namespace

std::size_t longest_name_in(const fs::path& folder) {
  // An empty folder stands for the current one, which is what parent_path() gives for a bare file
  // name. pathconf returns -1 both on failure and when there is no limit.
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::string temp_sibling_stem(const fs::path& final_path, std::string_view suffix) {
  const std::string name = final_path.filename().native();
  // A dot, the tag, a dot and the suffix: 1 + 16 + 1 + 4 = 22 bytes for "part", so under a limit
  // of 255 a name keeps at most 233 bytes.
  const std::size_t added = 1 + k_temp_tag_digits + 1 + suffix.size();
  // No more than NAME_MAX bytes either: a file system that counts its limit in
  // characters (FAT) tells a byte count that only names of one-byte characters reach.
  const std::size_t limit = std::min<std::size_t>(longest_name_in(final_path.parent_path()), NAME_MAX);
  if (name.size() + added <= limit) return name;
  return std::string(utf8_head(name, limit > added ? limit - added : 0));
}

fs::path unique_temp_sibling(const fs::path& final_path, std::string_view suffix) {
  // One generator per thread, so that drawing a tag needs no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char tag[k_temp_tag_digits + 1];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(rng()));
  std::string name = temp_sibling_stem(final_path, suffix) + "." + tag + "." + std::string(suffix);
  return final_path.parent_path() / name;
}

std::optional<std::string_view> temp_sibling_final_name(std::string_view temp_name, std::string_view suffix) {
  constexpr std::size_t tag_digits = k_temp_tag_digits;
  // The 3 covers the two dots and at least one byte of name, so with "part" the shortest match has
  // 16 + 4 + 3 = 23 bytes. This also keeps the subtraction for the tag below from wrapping.
  if (temp_name.size() < tag_digits + suffix.size() + 3 || !temp_name.ends_with(suffix)) return std::nullopt;
  temp_name.remove_suffix(suffix.size());
  if (!temp_name.ends_with('.')) return std::nullopt;
  temp_name.remove_suffix(1);
  std::string_view tag = temp_name.substr(temp_name.size() - tag_digits);
  if (tag.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
  temp_name.remove_suffix(tag_digits);
  if (!temp_name.ends_with('.')) return std::nullopt;
  temp_name.remove_suffix(1);
  return temp_name;
}

Result<void> fsync_path(const fs::path& path) {
  // Opening read-only works for folders as well as files, and fsync accepts such a descriptor.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(io_error_text(errno));
  int rc = ::fsync(fd);
  // Taken before close, which may overwrite it.
  int err = errno;
  ::close(fd);
  // Some file systems refuse fsync on folders; that is not a failure of the write.
  if (rc != 0 && err != EINVAL && err != EBADF) return fail(io_error_text(err));
  return ok();
}

namespace {

std::mutex pending_folders_mutex;
// A set, so many renames into one folder cost a single flush.
std::set<fs::path> pending_folders;

}  // namespace

void flush_folder_later(const fs::path& folder) {
  std::lock_guard<std::mutex> lock(pending_folders_mutex);
  pending_folders.insert(folder);
}

Result<void> flush_pending_folders() {
  // Held during the flushes, so a caller never returns while another is
  // still flushing a folder it has taken off the list.
  std::lock_guard<std::mutex> lock(pending_folders_mutex);
  Result<void> first = ok();
  for (const auto& folder : pending_folders) {
    auto synced = fsync_path(folder);
    // A failure does not end the loop, so the remaining folders still get their flush. The list is
    // emptied either way, and a failed folder is not tried again unless it is noted anew.
    if (!synced && first) first = synced;
  }
  pending_folders.clear();
  return first;
}

Result<void> rename_durable(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(io_error_text(errno));
  fs::path dir = to.parent_path();
  // If this flush fails the rename has still happened, so an error from here does not mean that
  // `from` is still in place.
  return fsync_path(dir.empty() ? fs::path(".") : dir);
}

Result<void> write_file_atomic(const fs::path& final_path, std::initializer_list<std::string_view> pieces) {
  auto file = WorkingFile::create(final_path, final_path, "part");
  if (!file) return fail(io_error_text(file.error(), final_path));
  for (std::string_view piece : pieces) {
    // write may take fewer bytes than it is offered, so the rest is offered again until the piece
    // is used up.
    while (!piece.empty()) {
      ssize_t n = ::write(file->fd(), piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(io_error_text(errno, file->path()));
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  return file->place_at(final_path);
}

Result<void> write_file_atomic(const fs::path& final_path, std::span<const std::uint8_t> bytes) {
  return write_file_atomic(final_path, {std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
}

Result<void> write_file_atomic(const fs::path& final_path, std::string_view text) {
  return write_file_atomic(final_path, {text});
}

std::expected<int, OpenReadError> open_regular_file(const fs::path& path, int dir_fd) {
  // O_NOCTTY keeps a terminal device at this path from becoming the process's controlling terminal
  // before the check below turns it away. An absolute path makes openat ignore dir_fd.
  int fd = ::openat(dir_fd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(OpenReadError{errno});
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(OpenReadError{err});
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(OpenReadError{0});
  }
  // O_NONBLOCK was wanted for the open alone. The flags are read first so that the others stay as
  // they are.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(OpenReadError{err});
  }
  return fd;
}

namespace {

// Reads until `size` bytes have come or the file ends; the count read, or -1.
ssize_t read_fully(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
  auto fd = open_regular_file(path);
  if (!fd) return fail(io_error_text(fd.error().not_regular() ? EISDIR : fd.error().system_error));
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read_fully(*fd, buffer, sizeof buffer);
    if (n < 0) {
      int err = errno;
      ::close(*fd);
      return fail(io_error_text(err));
    }
    data.append(buffer, static_cast<std::size_t>(n));
    // read_fully comes back short only at the end of the file, so a short count ends the loop. A
    // file of exactly 65536 bytes takes a second round that reads 0.
    if (n < static_cast<ssize_t>(sizeof buffer)) break;
  }
  ::close(*fd);
  return data;
}

namespace {

// Copies `s` into `out` with U+FFFD for each invalid byte; without `out`, only
// tells whether `s` is valid UTF-8.
bool scan_utf8(std::string_view s, std::string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0, valid_from = 0;
  auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  while (i < n) {
    // Eight ASCII bytes at a time; valid text is copied in runs, not byte by byte.
    if (i + 8 <= n) {
      std::uint64_t word;
      // memcpy because p + i need not be aligned for a 64-bit read.
      std::memcpy(&word, p + i, 8);
      // The mask picks the top bit of each byte, which is clear in ASCII, so the test does not
      // depend on byte order.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    unsigned char c = p[i];
    // Stays 0 when no valid character starts here: at a stray continuation byte, at C0, C1 or F5
    // to FF, or at a sequence broken off early.
    std::size_t len = 0;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) len = 2;
    else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
      unsigned char c1 = p[i + 1];
      // E0 followed by less than A0 is an overlong form, and ED followed by more than 9F is a
      // surrogate. ED A0 80 fails at ED, then A0 and 80 fail on their own, which gives three
      // replacement characters.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) len = 0; else len = 3;
    } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      unsigned char c1 = p[i + 1];
      // F0 followed by less than 90 is overlong, and F4 followed by more than 8F lies beyond
      // U+10FFFF.
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) len = 0; else len = 4;
    }
    if (len == 0) {
      if (!out) return false;
      out->append(s.substr(valid_from, i - valid_from));
      *out += "\xEF\xBF\xBD";
      // Only the one bad byte is skipped, so a valid character right after it is still found.
      valid_from = ++i;
    } else {
      i += len;
    }
  }
  if (out) out->append(s.substr(valid_from));
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return scan_utf8(text, nullptr); }

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  // Exact for valid text. Each replaced byte grows to three, so damaged text may need more room.
  out.reserve(s.size());
  scan_utf8(s, &out);
  return out;
}

void sanitize_utf8_in_place(std::string& text) {
  if (!scan_utf8(text, nullptr)) text = sanitize_utf8(text);
}

std::string path_text(const fs::path& path) { return sanitize_utf8(path.native()); }

bool has_sqlite_header(const fs::path& path) {
  auto fd = open_regular_file(path);
  if (!fd) return false;
  char header[16];
  bool whole = read_fully(*fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
  ::close(*fd);
  // Fifteen characters and the written-out zero byte make the 16 compared. A shorter file never
  // gets this far, because `whole` is false.
  return whole && std::memcmp(header, "SQLite format 3\0", 16) == 0;
}

}  // namespace quarrow
