#pragma once
// Where the zip library writes an archive: straight into a file open as a
// descriptor of ours (no temporary file of the library's own), in large
// blocks on a writer thread that also starts the disk writes early, and
// flushed to the disk before the library's commit returns.
#include <zip.h>

#include <memory>

#include "platform/result.h"

namespace quarrow {

class ZipFileSink {
 public:
  ~ZipFileSink();
  ZipFileSink(const ZipFileSink&) = delete;
  ZipFileSink& operator=(const ZipFileSink&) = delete;

  // Writes into `fd`, a file open for writing, which stays open and stays
  // the caller's; it must outlive the sink.
  static std::unique_ptr<ZipFileSink> writing_to(int fd);

  // A new, empty archive that the zip library writes into the sink, which
  // must outlive it; the error is zip_cause_text's sentence (platform/zip_text.h).
  Result<zip_t*> open_archive();

  struct State;

 private:
  explicit ZipFileSink(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quarrow
