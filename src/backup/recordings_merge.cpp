#include "backup/recordings_merge.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "backup/file_copy.h"
#include "media/audio_archive.h"
#include "media/audio_name.h"
#include "media/sha256.h"
#include "platform/fs.h"

namespace quarrow::backup {
namespace {

bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The SHA-256 of a regular file's bytes; none when it cannot be read.
std::optional<Sha256::Digest> digest_of(const fs::path& file) {
  auto opened = open_regular_file(file);
  if (!opened) return std::nullopt;
  constexpr std::size_t k_chunk = 1 << 20;
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(k_chunk);
  Sha256 sha;
  for (;;) {
    ssize_t n = ::read(*opened, buffer.get(), k_chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(*opened);
      return std::nullopt;
    }
    if (n == 0) break;
    sha.update({buffer.get(), static_cast<std::size_t>(n)});
  }
  ::close(*opened);
  return sha.finish();
}

// Whether the staged copy is to replace the file "raw" holds under its name.
bool replaces_held_file(const fs::path& staged, const fs::path& held) {
  return is_plain_file(held) && !holds_named_bytes(held) && holds_named_bytes(staged);
}

}  // namespace

bool holds_named_bytes(const fs::path& file) {
  const std::string name = path_text(file.filename());
  auto parsed = parse_archived_audio_name(name);
  if (!parsed) return true;
  auto digest = digest_of(file);
  return digest && archived_audio_name(*digest, parsed->extension) == name;
}

RecordingsMerge::RecordingsMerge(fs::path staged_raw, fs::path raw)
    : staged_raw_(std::move(staged_raw)), raw_(std::move(raw)) {}

// Moves the staged file over `target`, or copies it there where "raw" is on
// another file system. Either way `target` is whole or as it was.
Result<void> RecordingsMerge::put(const fs::path& staged, const fs::path& target) {
  if (::rename(staged.c_str(), target.c_str()) == 0) return ok();
  if (errno != EXDEV) return fail(io_error_text(errno, staged));
  return copy_file_flushed(staged, target, archive_working_base(raw_));
}

Result<void> RecordingsMerge::run() {
  std::error_code ec;
  fs::create_directories(raw_, ec);
  if (ec) return fail(io_error_text(ec, raw_));
  if (!fs::is_directory(raw_, ec)) return fail(io_error_text(ENOTDIR, raw_));
  if (!fs::is_directory(staged_raw_, ec)) return ok();
  std::vector<fs::path> staged;
  for (fs::directory_iterator it(staged_raw_, ec), end; !ec && it != end; it.increment(ec)) staged.push_back(it->path());
  if (ec) return fail(io_error_text(ec, staged_raw_));
  for (const auto& file : staged) {
    // "raw" holds recordings alone.
    if (!is_plain_file(file)) continue;
    const fs::path target = raw_ / file.filename();
    const bool held = has_entry(target);
    if (held && !replaces_held_file(file, target)) continue;
    if (auto put_there = put(file, target); !put_there) return put_there;
    if (!held) added_.push_back(target);
  }
  if (auto synced = fsync_path(raw_); !synced) return synced;
  return fsync_path(staged_raw_);
}

void RecordingsMerge::take_back() {
  for (const auto& added : added_) ::unlink(added.c_str());
  added_.clear();
  (void)fsync_path(raw_);
}

}  // namespace quarrow::backup
