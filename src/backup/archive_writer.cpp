#include "backup/archive_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "backup/deflated_file_source.h"
#include "backup/zip_file_sink.h"
#include "media/audio_archive.h"
#include "platform/fs.h"
#include "platform/zip_text.h"

namespace quarrow::backup {
namespace {

constexpr std::string_view k_snapshot_failed_text = "데이터베이스 사본을 만들지 못했습니다.";
constexpr std::string_view k_cannot_create_text = "백업 파일을 만들 수 없습니다: ";
constexpr std::string_view k_cannot_write_text = "백업 파일을 쓰지 못했습니다: ";
constexpr std::string_view k_cannot_examine_text = "백업 파일을 확인하지 못했습니다.";

// zlib's own default level; the zip library would otherwise pick its best (and slowest).
constexpr zip_uint32_t k_deflate_level = 6;
// 1980-01-01 00:00:00 in the zip format's date and time fields.
constexpr zip_uint16_t k_dos_date_1980 = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t k_dos_time_midnight = 0;

Result<void> write_failure(zip_t* archive) {
  return fail(std::string(k_cannot_write_text) + zip_archive_cause_text(archive));
}

// A folder, or a link to one, at the destination: the archive cannot take its name.
bool is_folder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Adds one entry with the fixed time; takes ownership of `source`.
Result<void> add_entry(zip_t* archive, const std::string& name, zip_source_t* source, bool deflate,
                       zip_flags_t name_encoding) {
  if (!source) return write_failure(archive);
  zip_int64_t index = zip_file_add(archive, name.c_str(), source, name_encoding);
  if (index < 0) {
    zip_source_free(source);
    return write_failure(archive);
  }
  auto entry = static_cast<zip_uint64_t>(index);
  int method = deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
  if (zip_set_file_compression(archive, entry, method, deflate ? k_deflate_level : 0) != 0 ||
      zip_file_set_dostime(archive, entry, k_dos_time_midnight, k_dos_date_1980, 0) != 0) {
    return write_failure(archive);
  }
  return ok();
}

// The audio files to pack. The zip library reads them only while it closes
// the archive, long after the listing, so each is held by a hard link in a
// folder of its own in the audio archive's incoming folder (the same file
// system): a file removed from the archive folder meanwhile is still read
// whole, and one gone before its link was made is left out. Where no link
// can be made the file is read from the archive folder itself.
class PinnedAudio {
 public:
  struct File {
    std::string name;
    fs::path path;
  };

  explicit PinnedAudio(const fs::path& audio_folder) {
    std::error_code ec;
    fs::directory_iterator it(audio_folder, ec);
    if (ec) return;
    for (bool first = true; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code status_ec;
      if (!fs::is_regular_file(it->symlink_status(status_ec)) || status_ec) continue;
      if (std::exchange(first, false)) make_pin_folder(audio_folder);
      pin(it->path());
    }
  }
  ~PinnedAudio() {
    if (pin_folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(pin_folder_, ignored);
  }
  PinnedAudio(const PinnedAudio&) = delete;
  PinnedAudio& operator=(const PinnedAudio&) = delete;

  const std::vector<File>& files() const { return files_; }

 private:
  void make_pin_folder(const fs::path& audio_folder) {
    fs::path incoming = audio_incoming_dir(audio_folder);
    ::mkdir(incoming.c_str(), 0755);
    fs::path folder = unique_temp_sibling(incoming / "archive", "pins");
    if (::mkdir(folder.c_str(), 0700) == 0) pin_folder_ = folder;
  }

  void pin(const fs::path& file) {
    std::string name = file.filename().native();
    if (!pin_folder_.empty()) {
      fs::path pinned = pin_folder_ / name;
      if (::link(file.c_str(), pinned.c_str()) == 0) {
        files_.push_back({name, pinned});
        return;
      }
      if (errno == ENOENT) return;  // removed since the listing
    }
    files_.push_back({name, file});
  }

  fs::path pin_folder_;
  std::vector<File> files_;
};

Result<void> add_audio_entries(zip_t* archive, const PinnedAudio& audio) {
  for (const auto& file : audio.files()) {
    zip_source_t* source = zip_source_file(archive, file.path.c_str(), 0, 0);
    auto added = add_entry(archive, "raw/" + file.name, source, is_deflated_audio_entry(file.name), ZIP_FL_ENC_GUESS);
    if (!added) return added;
  }
  return ok();
}

constexpr std::string_view k_part_suffix = "zip.part";
// Tries at new random names before a write gives up; a taken name is never reused.
constexpr int k_part_name_attempts = 8;

// The part files this process is writing now, which no clean-up may remove,
// by file name: each is random, so no two folders share one.
class PartsInUse {
 public:
  void add(const fs::path& part) {
    std::lock_guard lock(mutex_);
    names_.insert(part.filename().native());
  }
  void remove(const fs::path& part) {
    std::lock_guard lock(mutex_);
    names_.erase(part.filename().native());
  }
  bool holds(std::string_view name) {
    std::lock_guard lock(mutex_);
    return names_.contains(std::string(name));
  }

 private:
  std::mutex mutex_;
  std::set<std::string> names_;
};

PartsInUse& parts_in_use() {
  static PartsInUse parts;
  return parts;
}

// The archive's part file: created new at a name of its own, known to the
// clean-up as in use, and removed again unless it took the final name.
class PartFile {
 public:
  static Result<std::unique_ptr<PartFile>> create(const fs::path& dest) {
    int error = EEXIST;
    for (int attempt = 0; attempt < k_part_name_attempts && error == EEXIST; ++attempt) {
      fs::path path = new_part_path(dest);
      parts_in_use().add(path);
      auto sink = ZipFileSink::create_new(path);
      if (sink) return std::unique_ptr<PartFile>(new PartFile(std::move(path), std::move(*sink)));
      parts_in_use().remove(path);
      error = sink.error();
    }
    return fail(std::string(k_cannot_create_text) + io_error_text(error, dest));
  }
  ~PartFile() {
    if (!placed_) ::unlink(path_.c_str());
    parts_in_use().remove(path_);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  ZipFileSink& sink() { return *sink_; }

  Result<void> place_at(const fs::path& dest) {
    auto placed = rename_durable(path_, dest);
    placed_ = placed.has_value();
    return placed;
  }

 private:
  PartFile(fs::path path, std::unique_ptr<ZipFileSink> sink) : path_(std::move(path)), sink_(std::move(sink)) {}

  fs::path path_;
  std::unique_ptr<ZipFileSink> sink_;
  bool placed_ = false;
};

// A regular file with this one name: neither a link nor a second name of another file.
bool is_lone_regular_file(int folder_fd, const char* name) {
  struct stat info {};
  return ::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

}  // namespace

std::string backup_manifest_text(std::string_view version) {
  OrderedJson manifest = OrderedJson::object();
  manifest["app"] = "lintaVARNO";
  manifest["version"] = std::string(version);
  manifest["format"] = 1;
  return manifest.dump();
}

fs::path new_part_path(const fs::path& dest) {
  return unique_temp_sibling(dest.parent_path() / dest.stem(), k_part_suffix);
}

bool is_archive_part_name(std::string_view name) {
  auto stem = temp_sibling_final_name(name, k_part_suffix);
  return stem && !stem->empty();
}

void remove_archive_leftovers(const fs::path& folder) {
  int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folder_fd), ::closedir);
  if (!listing) {
    ::close(folder_fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!is_archive_part_name(entry->d_name) || parts_in_use().holds(entry->d_name)) continue;
    if (is_lone_regular_file(folder_fd, entry->d_name)) ::unlinkat(folder_fd, entry->d_name, 0);
  }
}

bool is_deflated_audio_entry(std::string_view name) {
  return name.ends_with(".html") || name.ends_with(".txt") || name.ends_with(".json");
}

Result<void> check_archive_dest(const fs::path& dest, const fs::path& data_dir) {
  // Both the folder the part file is written to, beside `dest`, and where
  // `dest` leads (a link into the data folder included).
  auto folder_inside = resolves_within(dest.parent_path(), data_dir);
  auto dest_inside = resolves_within(dest, data_dir);
  if (folder_inside.value_or(false) || dest_inside.value_or(false)) return fail(std::string(k_dest_in_data_folder_text));
  if (!folder_inside) return fail(std::string(k_cannot_create_text) + io_error_text(folder_inside.error(), dest));
  if (!dest_inside) return fail(std::string(k_cannot_create_text) + io_error_text(dest_inside.error(), dest));
  return ok();
}

Result<BackupEntry> write_backup_zip(const fs::path& snapshot, const fs::path& dest, const fs::path& audio_folder,
                                     std::string_view version) {
  if (!has_sqlite_header(snapshot)) return fail(std::string(k_snapshot_failed_text));

  if (is_folder(dest)) return fail(std::string(k_cannot_create_text) + io_error_text(EISDIR, dest));
  fs::path folder = dest.parent_path();
  remove_archive_leftovers(folder.empty() ? fs::path(".") : folder);
  auto part = PartFile::create(dest);
  if (!part) return fail(part.error());
  zip_error_t open_error;
  zip_error_init(&open_error);
  zip_source_t* output = (*part)->sink().source(&open_error);
  zip_t* archive = output ? zip_open_from_source(output, ZIP_TRUNCATE, &open_error) : nullptr;
  if (!archive) {
    std::string text = zip_cause_text(&open_error);
    zip_error_fini(&open_error);
    if (output) zip_source_free(output);
    return fail(std::string(k_cannot_create_text) + text);
  }
  zip_error_fini(&open_error);

  // The zip library reads the sources only while closing, so the manifest
  // text has to outlive the close.
  const std::string manifest = backup_manifest_text(version);
  auto added = add_entry(archive, "manifest.json", zip_source_buffer(archive, manifest.data(), manifest.size(), 0),
                         true, ZIP_FL_ENC_UTF_8);
  if (added) added = add_entry(archive, "vrno.db", deflated_file_source(archive, snapshot), true, ZIP_FL_ENC_UTF_8);
  // Held until the archive is closed or discarded.
  PinnedAudio audio(audio_folder);
  if (added) added = add_audio_entries(archive, audio);
  if (added && zip_close(archive) != 0) added = write_failure(archive);
  if (!added) {
    // A half-written archive is of no use and may fill the disk: the part
    // file goes with `part`; the snapshot stays.
    zip_discard(archive);
    return fail(added.error());
  }

  // The sink flushed the part file to the disk before the close returned.
  if (auto placed = (*part)->place_at(dest); !placed) return fail(std::string(k_cannot_write_text) + placed.error());
  ::unlink(snapshot.c_str());
  auto entry = backup_entry_for(dest);
  if (!entry) return fail(std::string(k_cannot_examine_text));
  return *entry;
}

}  // namespace quarrow::backup
