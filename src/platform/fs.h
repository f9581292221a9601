#pragma once
// File helpers shared by every module: error texts, durable writes, UTF-8 paths.
#include <fcntl.h>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/result.h"

namespace quarrow {

namespace fs = std::filesystem;

// The learner's sentence for a file-system error, in Korean alone: one of its
// own for a missing file or folder, a path through a file, a folder where a
// file was meant, a refused permission, a read-only disk, a full disk
// (platform/disk_full.h) and a name too long; a general one for the rest. The
// system's own words, with `path` when one is given, go to standard error as
// one line, so that the detail is not lost.
std::string io_error_text(const std::error_code& ec, const fs::path& path = {});
std::string io_error_text(int errno_value, const fs::path& path = {});
// The system's own words for an error: its message followed by " (os error
// {code})", for lines that go to standard error only.
std::string system_error_detail(int errno_value);

// A sibling of `final_path` that no other file has: "<name>.<16 random
// lower-case hex digits>.<suffix>". When that would be longer than the folder
// takes, or than 255 bytes, <name> is cut short, never inside a UTF-8
// character, so that a file with any name the folder takes has one.
fs::path unique_temp_sibling(const fs::path& final_path, std::string_view suffix = "part");
// The <name> part of the names unique_temp_sibling gives for `final_path`:
// its file name, or the shortened one.
std::string temp_sibling_stem(const fs::path& final_path, std::string_view suffix = "part");
// The <name> part of a name unique_temp_sibling gave, or none when the name
// has not that shape. It is the final name unless that was cut short.
std::optional<std::string_view> temp_sibling_final_name(std::string_view temp_name, std::string_view suffix = "part");
// The longest file name in bytes that `folder` takes (NAME_MAX when the system does not tell).
std::size_t longest_name_in(const fs::path& folder);

// Flushes a file's data, or a folder's entries, to the disk.
Result<void> fsync_path(const fs::path& path);

// Writes `bytes` to a unique temporary sibling, flushes it, renames it over
// `final_path` and flushes the folder. Nothing is left at a temporary name on failure.
Result<void> write_file_atomic(const fs::path& final_path, std::span<const std::uint8_t> bytes);
Result<void> write_file_atomic(const fs::path& final_path, std::string_view text);
// The same for a file made of several pieces one after the other, without joining them first.
Result<void> write_file_atomic(const fs::path& final_path, std::initializer_list<std::string_view> pieces);

// Folders whose last renames are not flushed yet. A file renamed into place
// there was flushed first, so it is whole, but its name may not survive a
// crash until the folder is flushed. Many renames then share one flush, made
// before anything records their names: the SQL facility runs
// flush_pending_folders() before every write.
void flush_folder_later(const fs::path& folder);
// Flushes every folder noted by flush_folder_later and forgets it; the first
// failure is returned, once, as a failed folder flush was before it was put off.
Result<void> flush_pending_folders();

// Renames `from` to `to`, then flushes the destination's folder.
Result<void> rename_durable(const fs::path& from, const fs::path& to);

// Reads a whole file.
Result<std::string> read_file(const fs::path& path);

// True when the text is valid UTF-8 throughout.
bool is_valid_utf8(std::string_view text);
// Replaces every invalid UTF-8 sequence with U+FFFD, so that the text can go into JSON.
std::string sanitize_utf8(std::string_view text);
// The same in place; valid text is left as it is, without a copy.
void sanitize_utf8_in_place(std::string& text);

// A path as UTF-8 text for the page; invalid sequences are replaced.
std::string path_text(const fs::path& path);

// Why a file could not be opened for reading: the system's error code, or 0
// when it opened but is no regular file (a FIFO, socket, device or folder).
struct OpenReadError {
  int system_error = 0;
  bool not_regular() const { return system_error == 0; }
};

// Opens a regular file for reading. The open itself does not wait (a FIFO
// without a writer would hold it for ever), and the file is checked to be
// regular before the descriptor, blocking again, is handed out. A relative
// `path` is taken from `dir_fd`.
std::expected<int, OpenReadError> open_regular_file(const fs::path& path, int dir_fd = AT_FDCWD);

// The SQLite header test: the first 16 bytes are "SQLite format 3" and a zero byte.
bool has_sqlite_header(const fs::path& path);

}  // namespace quarrow
