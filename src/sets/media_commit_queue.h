#pragma once
// Verifies and stores a set file's audio on helper threads. SHA-256 is far
// slower than reading and writing here, so the reader writes each media entry
// to a temporary file and goes on to the next entry while helpers hash the
// written files, check them against their names and rename them into place.
// Results are taken in entry order, so the first failing entry is reported.
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "media/audio_archive.h"
#include "platform/result.h"

namespace quarrow {

class MediaCommitQueue {
 public:
  explicit MediaCommitQueue(unsigned max_running);
  ~MediaCommitQueue();  // waits for every job
  MediaCommitQueue(const MediaCommitQueue&) = delete;
  MediaCommitQueue& operator=(const MediaCommitQueue&) = delete;

  // Checks the written file against `audio_name` and commits it under that
  // name; waits first while `max_running` jobs are still running.
  void submit(std::unique_ptr<ArchiveFileWriter> written, std::string audio_name);

  // The first failure among the jobs settled so far, in submission order.
  const std::optional<std::string>& first_failure() const { return first_failure_; }

  // Waits for every job; the first failure in submission order.
  Result<void> finish();

 private:
  void settle_oldest();

  unsigned max_running_;
  std::deque<std::future<Result<void>>> running_;
  std::optional<std::string> first_failure_;
};

// The text for audio whose bytes do not match their archived name.
std::string damaged_media_text(const std::string& audio_name);
// The text for audio that could not be stored in the archive.
std::string media_store_failed_text(const std::string& error);

}  // namespace quarrow
