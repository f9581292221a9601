/*
 * Packs a manifest, set texts and archived audio into a zip file. write_set_file checks the audio
 * names first, then has build_set_archive fill a working file, and moves that to its destination
 * only once the archive has closed without error. The builder must be opened before entries are
 * added and closed last: adding only registers a source, and libzip reads the texts and audio
 * files while closing. Texts and audio must therefore stay in place until then.
 */
#include "sets/set_file_writer.h"

#include <zip.h>

#include <memory>

#include "media/audio_name.h"
#include "platform/fs.h"
#include "platform/working_file.h"
#include "platform/zip_file_sink.h"
#include "platform/zip_text.h"

namespace quarrow {
namespace {

// MS-DOS date of 1980-01-01 (year 0 since 1980, month 1, day 1) at 00:00:00.
constexpr zip_uint16_t k_dos_date_1980 = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t k_dos_time_midnight = 0;

std::string write_failed(std::string_view error) { return "세트 파일을 쓰지 못했습니다: " + std::string(error); }

Result<void> check_media_names(const std::vector<std::string>& media, const std::filesystem::path& archive_dir) {
  for (const auto& name : media) {
    if (!parse_archived_audio_name(name)) return fail("보관된 음성 파일 이름이 아닙니다: " + sanitize_utf8(name));
    std::error_code ec;
    // The error_code overload does not throw, so a name whose status cannot be had, for want of
    // permission for example, is reported as missing too.
    auto status = std::filesystem::status(archive_dir / name, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
      return fail("보관함에 없는 음성입니다: " + name);
    }
  }
  return ok();
}

// Builds the archive through libzip, straight into an open file of ours.
class SetArchiveBuilder {
 public:
  Result<void> open(int fd) {
    sink_ = ZipFileSink::writing_to(fd);
    auto opened = sink_->open_archive();
    if (!opened) return fail(opened.error());
    archive_ = *opened;
    return ok();
  }

  // Runs with an archive still set when a step failed or close was not reached; discarding drops
  // the pending entries without writing them.
  ~SetArchiveBuilder() {
    if (archive_) zip_discard(archive_);
  }

  // `text` must stay alive until `close`.
  Result<void> add_text(const std::string& name, const std::string& text) {
    // The last 0 tells libzip not to free the buffer, which stays the caller's.
    return add(name, zip_source_buffer(archive_, text.data(), text.size(), 0), ZIP_CM_DEFLATE);
  }

  Result<void> add_file(const std::string& name, const std::filesystem::path& file) {
    // Start 0 and length -1 take the whole file. Stored uncompressed, the entry qualifies for the
    // reader's direct copy, which checks the CRC-32 on a helper thread.
    return add(name, zip_source_file(archive_, file.c_str(), 0, -1), ZIP_CM_STORE);
  }

  Result<void> close() {
    if (zip_close(archive_) == 0) {
      // A successful zip_close has freed the handle, so it is cleared to keep the destructor from
      // discarding it again. After a failure the handle is still ours and the destructor discards
      // it.
      archive_ = nullptr;
      return ok();
    }
    return fail(zip_archive_cause_text(archive_));
  }

 private:
  Result<void> add(const std::string& name, zip_source_t* source, zip_int32_t method) {
    if (!source) return fail(zip_archive_cause_text(archive_));
    // With flags 0 libzip refuses a name already in the archive, so a duplicate in request.media
    // fails the whole write.
    zip_int64_t index = zip_file_add(archive_, name.c_str(), source, 0);
    if (index < 0) {
      // libzip takes the source over only when the add succeeds; on failure it has to be freed
      // here.
      zip_source_free(source);
      return fail(zip_archive_cause_text(archive_));
    }
    auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, at, method, 0) != 0 ||
        zip_file_set_dostime(archive_, at, k_dos_time_midnight, k_dos_date_1980, 0) != 0) {
      return fail(zip_archive_cause_text(archive_));
    }
    return ok();
  }

  // Declared first, so that the archive, which writes into it, is discarded before it goes.
  std::unique_ptr<ZipFileSink> sink_;
  zip_t* archive_ = nullptr;
};

Result<void> build_set_archive(int fd, const WriteRequest& request, const std::string& manifest_text,
                               const std::filesystem::path& archive_dir) {
  SetArchiveBuilder builder;
  if (auto opened = builder.open(fd); !opened) return opened;
  if (auto added = builder.add_text("manifest.json", manifest_text); !added) return added;
  for (std::size_t i = 0; i < request.tests.size(); ++i) {
    // Numbers start at 1, since the reader gives 0 to "test.json". It sorts by number, not by
    // name, so "tests/10.json" comes after "tests/9.json" and the order of request.tests survives.
    if (auto added = builder.add_text("tests/" + std::to_string(i + 1) + ".json", request.tests[i]); !added) {
      return added;
    }
  }
  for (const auto& name : request.media) {
    if (auto added = builder.add_file("media/" + name, archive_dir / name); !added) return added;
  }
  return builder.close();
}

}  // namespace

void from_json(const Json& json, WriteRequest& request) {
  json.at("dest").get_to(request.dest);
  request.manifest = json.at("manifest");
  json.at("tests").get_to(request.tests);
  json.at("media").get_to(request.media);
}

Result<std::uint64_t> write_set_file(const WriteRequest& request, const std::filesystem::path& archive_dir) {
  if (auto named = check_media_names(request.media, archive_dir); !named) return fail(named.error());
  const std::filesystem::path dest(request.dest);
  // Invalid UTF-8 is replaced instead of making dump throw. The text is kept in a local because
  // libzip still reads it when the builder closes.
  const std::string manifest_text = request.manifest.dump(2, ' ', false, Json::error_handler_t::replace);
  // A new file of its own, so that no other file next to dest is ever overwritten.
  auto part = WorkingFile::create(dest, dest, "part");
  if (!part) return fail(write_failed(io_error_text(part.error(), dest)));
  auto written = build_set_archive(part->fd(), request, manifest_text, archive_dir);
  if (written) written = part->place_at(dest);
  if (!written) return fail(write_failed(written.error()));
  std::error_code ec;
  auto size = std::filesystem::file_size(dest, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace quarrow
