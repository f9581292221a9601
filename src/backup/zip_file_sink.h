#pragma once
// Where the zip library writes an archive: straight into one file of ours
// (no temporary file of the library's own), in large blocks on a writer
// thread that also starts the disk writes early, and flushed to the disk
// before the library's commit returns.
#include <zip.h>

#include <expected>
#include <filesystem>
#include <memory>


namespace quarrow::backup {

class ZipFileSink {
 public:
  ~ZipFileSink();
  ZipFileSink(const ZipFileSink&) = delete;
  ZipFileSink& operator=(const ZipFileSink&) = delete;

  // Creates the file as a new one: a name that is taken already (by a file,
  // a link or a folder) is never opened or followed. The error is the
  // system's error code.
  static std::expected<std::unique_ptr<ZipFileSink>, int> create_new(const std::filesystem::path& path);

  // A write source for zip_open_from_source; the sink must outlive it.
  zip_source_t* source(zip_error_t* error);

  struct State;

 private:
  explicit ZipFileSink(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quarrow::backup
