#pragma once
// Where the zip library writes an archive: straight into one file of ours
// (no temporary file of the library's own), in large blocks on a writer
// thread that also starts the disk writes early, and flushed to the disk
// before the library's commit returns.
#include <zip.h>

#include <filesystem>
#include <memory>

#include "platform/result.h"

namespace quarrow::backup {

class ZipFileSink {
 public:
  ~ZipFileSink();
  ZipFileSink(const ZipFileSink&) = delete;
  ZipFileSink& operator=(const ZipFileSink&) = delete;

  // Creates (or truncates) the file; the error is the system's text.
  static Result<std::unique_ptr<ZipFileSink>> create(const std::filesystem::path& path);

  // A write source for zip_open_from_source; the sink must outlive it.
  zip_source_t* source(zip_error_t* error);

  struct State;

 private:
  explicit ZipFileSink(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quarrow::backup
