#pragma once
// The audio archive: the flat folder "raw" in the data folder, where every
// file lies under its archived audio name and nothing else. A file only
// appears there complete: it is written to a unique temporary file in the
// sibling folder "raw-incoming" (the same file system, so the rename into
// "raw" is atomic), flushed and renamed into place. Where "raw" leads to
// another file system (a link to another disk), it is copied into "raw"
// through a working file there, flushed, and renamed into place. Its name is
// durable once the folder is flushed, which happens before the database
// records anything.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "media/sha256.h"
#include "platform/bytes.h"
#include "platform/result.h"

namespace quarrow {

inline constexpr std::uint64_t k_max_archived_audio_bytes = 104'857'600;  // 100 MiB

// The archive folder, created with its parents when missing.
Result<std::filesystem::path> audio_archive_dir();

// Where the archive folder's files are written before they take their names:
// its sibling of the same name followed by "-incoming".
std::filesystem::path audio_incoming_dir(const std::filesystem::path& archive_dir);

// The name that working files written in the archive folder itself are
// named for (copies from another file system): the start's clean-up below
// removes the ones a stop left behind.
std::filesystem::path archive_working_base(const std::filesystem::path& archive_dir);

// Removes what interrupted writes left: everything in the incoming folder,
// and the "incoming.<16 hex digits>.part" working files in the archive folder
// itself (of copies across file systems, and of earlier versions). Run at
// start, before anything is stored; failures are ignored.
void remove_stale_audio_temp_files(const std::filesystem::path& archive_dir);

// True when `path` is a file of exactly `size` bytes. A file of the right name
// but another size is the leftover of an interrupted write and gets replaced.
bool archive_holds(const std::filesystem::path& path, std::uint64_t size);

struct WrittenSums {
  Sha256::Digest sha256;
  std::uint32_t crc32;
};

// Streams bytes into a temporary file in the incoming folder; `commit` gives
// them their archived name in the archive folder. Anything not committed is removed.
class ArchiveFileWriter {
 public:
  explicit ArchiveFileWriter(std::filesystem::path archive_dir);
  ~ArchiveFileWriter();
  ArchiveFileWriter(const ArchiveFileWriter&) = delete;
  ArchiveFileWriter& operator=(const ArchiveFileWriter&) = delete;

  // Errors are the system's texts.
  Result<void> open();
  Result<void> write(std::span<const std::uint8_t> bytes);
  // The sums of what was written, read back from the file.
  Result<WrittenSums> sums() const;
  std::uint64_t size() const { return written_; }
  const std::filesystem::path& folder() const { return dir_; }
  // Asks the system to start writing the file to the disk now, without
  // waiting, so that a later flush finds most of it written.
  void start_writeback();
  // Flushes the file's bytes to the disk.
  Result<void> flush();
  // Renames the flushed file to `name`, unless an equal file (same name and
  // size) is already there: that one is kept. Where the archive folder is on
  // another file system, the file is copied there and flushed instead. The
  // folder is not flushed.
  Result<void> place(const std::string& name);
  // flush and place; the folder is flushed later, before the database's next
  // write (platform/fs.h flush_folder_later), so the files archived between
  // two writes share one folder flush.
  Result<void> commit(const std::string& name);
  // Removes the temporary file now.
  void discard();

 private:

  std::filesystem::path dir_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
};

// Stores the bytes under their archived name (the kind sniffed from the bytes)
// and returns the name. A failure to store them (the system's text) follows
// `store_failed_prefix`; the kind and size refusals are sentences of their own.
Result<std::string> archive_audio_bytes(std::span<const std::uint8_t> bytes,
                                        std::string_view store_failed_prefix = {});

struct ResolvedAudio {
  std::filesystem::path path;
  std::string mime_type;
};

// Where an archived name lives; the file itself is not looked at.
Result<ResolvedAudio> resolve_archived_audio(std::string_view name);

// The whole of an archived file, or none when it is missing, not a regular
// file or changed while being read.
std::optional<Bytes> read_archived_file(const std::filesystem::path& path);

// The bytes of an archived file (the `read_audio` command).
Result<Bytes> read_archived_audio(std::string_view name);

}  // namespace quarrow
