/*
 * Stores audio under a name derived from its content and reads it back by that name.
 * archive_audio_bytes checks the kind and size, derives the name and writes only when the archive
 * does not hold it yet. A write goes through ArchiveFileWriter in the order open, write, commit,
 * and commit flushes before it places. Reading parses the name first, joins it to the folder and
 * loads the whole file. The writer owns fd_ and temp_, and its destructor discards them, so an
 * early return at any step leaves no open descriptor behind.
 */
#include "media/audio_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "media/audio_name.h"
#include "platform/copy_bytes.h"
#include "platform/folders.h"
#include "platform/fs.h"

namespace quarrow {

Result<std::filesystem::path> audio_archive_dir() {
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  std::filesystem::path dir = *data / k_audio_folder;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(io_error_text(ec));
  return dir;
}

// Only type and size are compared, which is enough because the name already stands for the
// content. A failing stat counts as not held, so the caller goes on to write.
bool archive_holds(const std::filesystem::path& path, std::uint64_t size) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) == size;
}

std::filesystem::path audio_incoming_dir(const std::filesystem::path& archive_dir) {
  std::filesystem::path folder = archive_dir;
  // A trailing slash leaves the filename empty. Without this step "/d/raw/" would give
  // "/d/raw/-incoming", inside the archive, instead of "/d/raw-incoming".
  if (!folder.has_filename()) folder = folder.parent_path();  // "…/raw/"
  return folder.parent_path() / (folder.filename().string() + "-incoming");
}

std::filesystem::path archive_working_base(const std::filesystem::path& archive_dir) {
  return archive_dir / "incoming";
}

void remove_stale_audio_temp_files(const std::filesystem::path& archive_dir) {
  std::error_code ec;
  std::filesystem::path incoming = audio_incoming_dir(archive_dir);
  for (std::filesystem::directory_iterator it(incoming, ec), end; !ec && it != end; it.increment(ec)) {
    // Removal has its own error code, so one entry that cannot be deleted does not end the loop
    // over the others.
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
  // Constructing this iterator sets ec anew, so a missing incoming folder does not keep the
  // archive folder from being swept.
  for (std::filesystem::directory_iterator it(archive_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (temp_sibling_final_name(name) == archive_working_base(archive_dir).filename().native())
      ::unlink(it->path().c_str());
  }
}

ArchiveFileWriter::ArchiveFileWriter(std::filesystem::path archive_dir) : dir_(std::move(archive_dir)) {}

ArchiveFileWriter::~ArchiveFileWriter() { discard(); }

Result<void> ArchiveFileWriter::open() {
  std::filesystem::path incoming = audio_incoming_dir(dir_);
  // The folder is shared by all writers, so finding it there is normal. mkdir makes one level
  // only: the archive folder's parent must exist.
  if (::mkdir(incoming.c_str(), 0755) != 0 && errno != EEXIST) return fail(io_error_text(errno));
  temp_ = unique_temp_sibling(incoming / "incoming", "part");
  // O_EXCL refuses a file that already exists, and O_RDWR lets sums read back through the same
  // descriptor.
  fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    int err = errno;
    // Forget the path, or discard would later unlink a file this writer did not create.
    temp_.clear();
    return fail(io_error_text(err));
  }
  return ok();
}

Result<void> ArchiveFileWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    // A write may take fewer bytes than asked, so the loop goes on with the rest; written_ counts
    // what was really accepted, even if a later round fails.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  return ok();
}

Result<WrittenSums> ArchiveFileWriter::sums() const {
  Sha256 hash;
  uLong crc = crc32_z(0, nullptr, 0);
  std::vector<std::uint8_t> buffer(1 << 20);
  std::uint64_t offset = 0;
  while (offset < written_) {
    // pread leaves the file position alone, so writing could continue afterwards. With 2.5 MiB
    // written, full reads start at 0, 1 and 2 MiB, and the last returns half a buffer.
    ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(io_error_text(errno));
    if (n == 0) return fail(io_error_text(EIO));  // the file shrank under us
    hash.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
    crc = crc32_z(crc, buffer.data(), static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return WrittenSums{hash.finish(), static_cast<std::uint32_t>(crc)};
}

void ArchiveFileWriter::start_writeback() {
  // Offset 0 with length 0 covers the file to its end. The result is ignored because this is only
  // a head start; flush is what reports errors.
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Result<void> ArchiveFileWriter::flush() {
  if (fd_ < 0) return ok();
  if (::fdatasync(fd_) != 0) return fail(io_error_text(errno));
  return ok();
}

// Expects the bytes to be flushed already. On success fd_ is -1 and temp_ is empty, so the
// destructor has nothing left to remove; on failure temp_ stays set and the destructor unlinks it.
Result<void> ArchiveFileWriter::place(const std::string& name) {
  std::filesystem::path target = dir_ / name;
  // Another import, or an earlier entry of the same file, may have stored the same content.
  if (archive_holds(target, written_)) {
    discard();
    return ok();
  }
  int closed = ::close(fd_);
  // Reset before the result is checked: the descriptor is given up even when close reports an
  // error, and closing it again could hit a file opened since.
  fd_ = -1;
  if (closed != 0) return fail(io_error_text(errno));
  if (::rename(temp_.c_str(), target.c_str()) != 0) {
    if (errno != EXDEV) return fail(io_error_text(errno));
    // The archive folder leads to another file system (a link to another
    // disk): the flushed file is copied there through a working file.
    auto copied = copy_into_place(temp_, target, archive_working_base(dir_), WorkingFile::FolderFlush::ByCaller);
    if (!copied) return copied;
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  return ok();
}

Result<void> ArchiveFileWriter::commit(const std::string& name) {
  // Checked before the flush so that a duplicate costs no disk wait. place checks again, since
  // another writer may store the same content during the flush.
  if (archive_holds(dir_ / name, written_)) {
    discard();
    return ok();
  }
  // Flushing must come before the rename, or a power loss could leave the final name on incomplete
  // content.
  if (auto flushed = flush(); !flushed) return flushed;
  if (auto placed = place(name); !placed) return placed;
  flush_folder_later(dir_);
  return ok();
}

// Can be called repeatedly, as both members are reset. written_ is kept, so size() still answers
// after a duplicate was dropped.
void ArchiveFileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

namespace {

Result<void> store_archived_audio(std::span<const std::uint8_t> bytes, const std::filesystem::path& dir,
                                  const std::string& name) {
  ArchiveFileWriter writer(dir);
  if (auto opened = writer.open(); !opened) return opened;
  if (auto written = writer.write(bytes); !written) return written;
  return writer.commit(name);
}

}  // namespace

Result<std::string> archive_audio_bytes(std::span<const std::uint8_t> bytes, std::string_view store_failed_prefix) {
  auto extension = sniff_audio_extension(bytes);
  if (!extension) return fail("음성 파일 형식이 올바르지 않습니다.");
  // Refused before hashing, so no oversized input is digested. Exactly 104857600 bytes still pass.
  if (bytes.size() > k_max_archived_audio_bytes) return fail("음성 파일이 너무 깁니다.");
  std::string name = archived_audio_name(bytes, *extension);
  auto dir = audio_archive_dir();
  if (!dir) return fail(std::string(store_failed_prefix) + dir.error());
  if (archive_holds(*dir / name, bytes.size())) return name;
  if (auto stored = store_archived_audio(bytes, *dir, name); !stored)
    return fail(std::string(store_failed_prefix) + stored.error());
  return name;
}

Result<ResolvedAudio> resolve_archived_audio(std::string_view name) {
  // An accepted name holds only the prefix, hex digits, a dot and a known extension, so no
  // separator or ".." can reach the path joined below.
  auto parsed = parse_archived_audio_name(name);
  if (!parsed) return fail("보관된 음성 파일 이름이 아닙니다.");
  auto dir = audio_archive_dir();
  if (!dir) return fail(dir.error());
  return ResolvedAudio{*dir / std::string(name), std::string(audio_mime_type(parsed->extension))};
}

// Read straight into the reply's buffer.
std::optional<Bytes> read_archived_file(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::nullopt;
  int fd = *opened;
  struct stat info {};
  std::optional<Bytes> bytes;
  if (::fstat(fd, &info) == 0) {
    // The size comes from the open descriptor, not the path, so it belongs to the file being read.
    // An empty file gives an empty buffer, not none.
    bytes.emplace(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
      ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      // End of file and read errors both stop here; the count check below turns either into none.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A file that shrank while being read is not the archived content.
    if (done != bytes->size()) bytes.reset();
  }
  ::close(fd);
  return bytes;
}

Result<Bytes> read_archived_audio(std::string_view name) {
  auto resolved = resolve_archived_audio(name);
  if (!resolved) return fail(resolved.error());
  auto bytes = read_archived_file(resolved->path);
  if (!bytes) return fail("보관된 음성을 찾을 수 없습니다: " + std::string(name));
  return std::move(*bytes);
}

}  // namespace quarrow
