#include "backup/archive_writer.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "backup/deflated_file_source.h"
#include "media/audio_archive.h"
#include "platform/fs.h"
#include "platform/working_file.h"
#include "platform/zip_file_sink.h"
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

// What the working file's name is made from: the destination without its last extension.
fs::path part_base(const fs::path& dest) { return dest.parent_path() / dest.stem(); }

// The archive's working file and the sink the zip library writes it through;
// the file goes unless it took the final name.
class PartFile {
 public:
  static Result<std::unique_ptr<PartFile>> create(const fs::path& dest) {
    auto file = WorkingFile::create(dest, part_base(dest), k_part_suffix);
    if (!file) return fail(std::string(k_cannot_create_text) + io_error_text(file.error(), dest));
    return std::unique_ptr<PartFile>(new PartFile(std::move(*file)));
  }

  ZipFileSink& sink() { return *sink_; }

  Result<void> place_at(const fs::path& dest) { return file_.place_at(dest); }

 private:
  explicit PartFile(WorkingFile file) : file_(std::move(file)), sink_(ZipFileSink::writing_to(file_.fd())) {}

  // Declared first, so that the sink, which writes into it, goes before it.
  WorkingFile file_;
  std::unique_ptr<ZipFileSink> sink_;
};

}  // namespace

std::string backup_manifest_text(std::string_view version) {
  OrderedJson manifest = OrderedJson::object();
  manifest["app"] = "lintaVARNO";
  manifest["version"] = std::string(version);
  manifest["format"] = 1;
  return manifest.dump();
}

fs::path new_part_path(const fs::path& dest) { return unique_temp_sibling(part_base(dest), k_part_suffix); }

bool is_archive_part_name(std::string_view name) {
  auto stem = temp_sibling_final_name(name, k_part_suffix);
  return stem && !stem->empty();
}

void remove_archive_leftovers(const fs::path& dest) { remove_abandoned_working_files(part_base(dest), k_part_suffix); }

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
  remove_archive_leftovers(dest);
  auto part = PartFile::create(dest);
  if (!part) return fail(part.error());
  auto opened = (*part)->sink().open_archive();
  if (!opened) return fail(std::string(k_cannot_create_text) + opened.error());
  zip_t* archive = *opened;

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
