#include "sets/set_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "media/audio_archive.h"
#include "media/audio_name.h"
#include "media/sha256.h"
#include "platform/fs.h"
#include "platform/json_parse.h"
#include "platform/zip_layout.h"
#include "platform/zip_text.h"
#include "sets/media_commit_queue.h"

namespace quarrow {
namespace {

constexpr const char* k_not_a_set_file = "lintaVARNO 세트 파일이 아닙니다.";
constexpr std::size_t k_chunk_bytes = 1 << 20;

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipCloser>;

std::string too_big_text(std::string_view entry_name) {
  return "세트 파일 안의 " + sanitize_utf8(entry_name) + "이(가) 너무 큽니다.";
}

bool is_valid_utf8(std::string_view text) { return sanitize_utf8(text) == text; }

std::string entry_unreadable_text(std::string_view cause) { return "세트 파일을 읽지 못했습니다: " + std::string(cause); }

// An entry's data that cannot be read: damage told as such, anything else
// (the disk, memory) as what it is.
std::string read_failure_text(zip_error_t* error) {
  int code = zip_error_code_zip(error);
  if (is_zip_damage(code)) {
    std::cerr << "set file damaged: " << zip_error_strerror(error) << "\n";
    return damaged_set_file_text(code);
  }
  return entry_unreadable_text(zip_cause_text(error));
}

// "format" must be a JSON integer without sign or fraction, from 1 to 5.
bool has_known_format(const Json& manifest) {
  if (!manifest.is_object()) return false;
  auto format = manifest.find("format");
  if (format == manifest.end() || !format->is_number_unsigned()) return false;
  auto value = format->get<std::uint64_t>();
  return value >= 1 && value <= 5;
}

using ChunkSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

class SetFileReader {
 public:
  SetFileReader(zip_t* archive, std::filesystem::path archive_dir, const SetFileLimits& limits)
      : archive_(archive), archive_dir_(std::move(archive_dir)), limits_(limits), buffer_(k_chunk_bytes) {}

  Result<SetFileContents> read_all() {
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0) return fail(k_not_a_set_file);
    if (static_cast<std::uint64_t>(count) > limits_.max_entries) return fail("세트 파일 안에 파일이 너무 많습니다.");
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
      auto done = read_entry(index);
      if (!done || commits_.first_failure()) {
        // Audio checked so far is kept; a failure of an earlier media entry,
        // found meanwhile, comes before this entry's own.
        if (auto committed = commits_.commit_all(); !committed) return fail(committed.error());
        return fail(done.error());
      }
    }
    if (auto committed = commits_.commit_all(); !committed) return fail(committed.error());
    return finish();
  }

 private:
  struct Entry {
    std::string name;
    std::uint64_t declared_size;
    zip_uint64_t index;
    std::optional<std::uint32_t> stored_crc;  // an uncompressed, unencrypted entry's CRC-32
  };

  Result<void> read_entry(zip_uint64_t index) {
    ZipEntry file(zip_fopen_index(archive_, index, 0));
    if (!file) return fail(entry_unreadable_text(zip_archive_cause_text(archive_)));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
      return fail(entry_unreadable_text(zip_archive_cause_text(archive_)));
    }
    Entry entry{stat.name, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, index, std::nullopt};
    const bool plain_stored = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE &&
                              (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method == ZIP_EM_NONE;
    if (plain_stored && (stat.valid & ZIP_STAT_CRC)) entry.stored_crc = stat.crc;
    EntryClass kind = classify_entry(entry.name);
    switch (kind.kind) {
      case EntryKind::Skip: return ok();
      case EntryKind::Media: return read_media(file.get(), entry, kind.audio_name);
      default: return read_json(file.get(), entry, kind.kind);
    }
  }

  // The most an entry may yield: its own bound, and what the file's total leaves.
  static std::uint64_t allowance(std::uint64_t per_entry, std::uint64_t total, std::uint64_t used) {
    return std::min(per_entry, total > used ? total - used : 0);
  }

  // Streams an entry's bytes into `sink`; the zip reader checks the CRC at the
  // end, and an entry whose length differs from its declared size is as
  // damaged as one whose CRC is wrong (this zip library does not check that).
  Result<std::uint64_t> stream(zip_file_t* file, const Entry& entry, std::uint64_t cap, const ChunkSink& sink) {
    std::uint64_t total = 0;
    for (;;) {
      zip_int64_t n = zip_fread(file, buffer_.data(), buffer_.size());
      if (n < 0) return fail(read_failure_text(zip_file_get_error(file)));
      if (n == 0) {
        if (total != entry.declared_size) return fail(damaged_set_file_text(ZIP_ER_INCONS));
        return total;
      }
      total += static_cast<std::uint64_t>(n);
      if (total > cap) return fail(too_big_text(entry.name));
      if (auto taken = sink(std::span(buffer_.data(), static_cast<std::size_t>(n))); !taken) return fail(taken.error());
    }
  }

  Result<void> read_json(zip_file_t* file, const Entry& entry, EntryKind kind) {
    std::uint64_t cap = allowance(limits_.max_json_entry, limits_.max_json_total, json_total_);
    if (entry.declared_size > cap) return fail(too_big_text(entry.name));
    std::string text;
    text.reserve(static_cast<std::size_t>(entry.declared_size));
    auto read = stream(file, entry, cap, [&text](std::span<const std::uint8_t> chunk) {
      text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      return ok();
    });
    if (!read) return fail(read.error());
    json_total_ += *read;
    if (!is_valid_utf8(text)) return fail(sanitize_utf8(entry.name) + "이(가) 올바르지 않습니다.");
    switch (kind) {
      case EntryKind::Manifest: return take_manifest(text);
      case EntryKind::SingleSet: sets_.emplace_back(0, std::move(text)); return ok();
      default: break;
    }
    auto number = numbered_set_number(entry.name);
    if (!number) return fail("세트 파일 안의 이름이 올바르지 않습니다: " + sanitize_utf8(entry.name));
    sets_.emplace_back(*number, std::move(text));
    return ok();
  }

  Result<void> take_manifest(const std::string& text) {
    auto manifest = parse_json(text);
    if (!manifest) return fail("manifest.json이 올바르지 않습니다.");
    if (!has_known_format(*manifest)) return fail("이 앱이 모르는 세트 파일 형식입니다. 앱을 업데이트해 주십시오.");
    manifest_ = std::move(*manifest);
    return ok();
  }

  Result<void> read_media(zip_file_t* file, const Entry& entry, const std::string& audio_name) {
    std::uint64_t cap = allowance(limits_.max_media_entry, limits_.max_media_total, media_total_);
    if (entry.declared_size > cap) return fail(too_big_text(entry.name));
    auto read = archive_holds(archive_dir_ / audio_name, entry.declared_size)
                    ? verify_known_media(file, entry, audio_name, cap)
                    : store_media(file, entry, audio_name, cap);
    if (!read) return fail(read.error());
    media_total_ += *read;
    media_.push_back(audio_name);
    return ok();
  }

  // Audio already in the archive is only verified, never written again.
  Result<std::uint64_t> verify_known_media(zip_file_t* file, const Entry& entry, const std::string& audio_name,
                                           std::uint64_t cap) {
    Sha256 hash;
    auto read = stream(file, entry, cap, [&hash](std::span<const std::uint8_t> chunk) {
      hash.update(chunk);
      return ok();
    });
    if (!read) return read;
    std::string_view extension = std::string_view(audio_name).substr(audio_name.rfind('.') + 1);
    if (archived_audio_name(hash.finish(), extension) != audio_name) return fail(damaged_media_text(audio_name));
    return read;
  }

  // Writes the entry to a temporary file; the commit queue checks and names it.
  // An uncompressed entry's bytes are copied as they lie in the set file and
  // its CRC-32 is checked on the helper thread with the SHA-256, which keeps
  // the reading itself at the speed of the disk.
  Result<std::uint64_t> store_media(zip_file_t* file, const Entry& entry, const std::string& audio_name,
                                    std::uint64_t cap) {
    ZipEntry stored_bytes;
    if (entry.stored_crc) stored_bytes.reset(zip_fopen_index(archive_, entry.index, ZIP_FL_COMPRESSED));
    auto writer = std::make_unique<ArchiveFileWriter>(archive_dir_);
    if (auto opened = writer->open(); !opened) return fail(media_store_failed_text(opened.error()));
    auto read = stream(stored_bytes ? stored_bytes.get() : file, entry, cap,
                       [&writer](std::span<const std::uint8_t> chunk) -> Result<void> {
                         if (auto written = writer->write(chunk); !written)
                           return fail(media_store_failed_text(written.error()));
                         return ok();
                       });
    if (!read) return read;
    commits_.submit(std::move(writer), audio_name, stored_bytes ? entry.stored_crc : std::nullopt);
    return read;
  }

  Result<SetFileContents> finish() {
    if (sets_.empty()) return fail("세트 파일에 시험 내용이 없습니다.");
    std::stable_sort(sets_.begin(), sets_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!manifest_) return fail("세트 파일에 manifest.json이 없습니다.");
    SetFileContents contents{std::move(*manifest_), {}, std::move(media_)};
    contents.tests.reserve(sets_.size());
    for (auto& set : sets_) contents.tests.push_back(std::move(set.second));
    return contents;
  }

  zip_t* archive_;
  std::filesystem::path archive_dir_;
  const SetFileLimits& limits_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t json_total_ = 0;
  std::uint64_t media_total_ = 0;
  std::optional<Json> manifest_;
  std::vector<std::pair<std::uint32_t, std::string>> sets_;
  std::vector<std::string> media_;
  // The checks spend much of their time waiting for the disk, so even a
  // machine with few cores runs several.
  MediaCommitQueue commits_{std::clamp(std::thread::hardware_concurrency(), 4u, 8u)};
};

// Opens the file and its central directory. An empty file is refused here:
// the zip library would take it for an empty archive.
Result<ZipArchive> open_set_archive(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  if (!opened && opened.error().not_regular()) return fail(k_not_a_set_file);
  if (!opened) return fail("세트 파일을 열 수 없습니다: " + io_error_text(opened.error().system_error, path));
  int fd = *opened;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size == 0) {
    ::close(fd);
    return fail(k_not_a_set_file);
  }
  // Entries sharing their bytes would each be read and stored again. Checked
  // first: the zip library takes the descriptor over.
  if (zip_entries_overlap(fd)) {
    ::close(fd);
    std::cerr << "set file damaged: entries share their bytes: " << path_text(path) << "\n";
    return fail(damaged_set_file_text(ZIP_ER_INCONS));
  }
  const bool zip_signature = starts_like_a_zip(fd);
  int error = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (!archive) {
    ::close(fd);  // the zip library leaves the descriptor alone on failure
    std::cerr << "set file refused: " << zip_error_text(error) << ": " << path_text(path) << "\n";
    // A zip whose directory does not hold together is a damaged one; cut
    // short, it has lost its directory at the end.
    if (zip_signature && is_zip_damage(error))
      return fail(damaged_set_file_text(error == ZIP_ER_NOZIP ? ZIP_ER_EOF : error));
    return fail(k_not_a_set_file);
  }
  return ZipArchive(archive);
}

}  // namespace

Json to_json(const SetFileContents& contents) {
  return Json{{"manifest", contents.manifest}, {"tests", contents.tests}, {"media", contents.media}};
}

Result<SetFileContents> read_set_file(const std::filesystem::path& path, const std::filesystem::path& archive_dir,
                                      const SetFileLimits& limits) {
  auto archive = open_set_archive(path);
  if (!archive) return fail(archive.error());
  return SetFileReader(archive->get(), archive_dir, limits).read_all();
}

}  // namespace quarrow
