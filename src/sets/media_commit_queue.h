#pragma once
// Verifies and stores a set file's audio. SHA-256 is far slower than reading
// and writing here, so the reader writes each media entry to a temporary file
// and goes on to the next entry while helper threads hash the written files,
// check them against their names and flush them to the disk, so that the
// disk's flushes overlap the reading. Only when the whole set file has been
// read are they renamed into place, with one flush of the folder. Results are
// taken in entry order, so the first failing entry is reported. Files not
// committed are removed.
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/audio_archive.h"
#include "platform/result.h"

namespace quarrow {

class MediaCommitQueue {
 public:
  explicit MediaCommitQueue(unsigned max_running);
  ~MediaCommitQueue();  // waits for every check; removes what was not committed
  MediaCommitQueue(const MediaCommitQueue&) = delete;
  MediaCommitQueue& operator=(const MediaCommitQueue&) = delete;

  // Checks the written file against `audio_name`, and against `crc32` when
  // given (an entry read without the zip library's own check), on a helper
  // thread; waits first while `max_running` checks are still running.
  void submit(std::unique_ptr<ArchiveFileWriter> written, std::string audio_name,
              std::optional<std::uint32_t> crc32 = std::nullopt);

  // The first failure among the checks settled so far, in submission order.
  const std::optional<std::string>& first_failure() const { return first_failure_; }

  // Waits for every check; the first failure in submission order.
  Result<void> settle();
  // Settles, then renames every file that passed its check to its name, also
  // when another failed: they are valid content-named files.
  // The first failure of a check, else of storing.
  Result<void> commit_all();

 private:
  struct Checked {
    std::shared_ptr<ArchiveFileWriter> written;
    std::string audio_name;
  };
  struct Running {
    std::future<Result<void>> check;
    Checked file;
  };
  void settle_oldest();
  Result<void> store_checked();
  void discard_checked();

  unsigned max_running_;
  std::deque<Running> running_;
  std::vector<Checked> checked_;
  std::optional<std::string> first_failure_;
  std::mutex flush_gate_;
};

// The text for audio whose bytes do not match their archived name.
std::string damaged_media_text(const std::string& audio_name);
// The text for a set file the zip library finds damaged, by its error code.
std::string damaged_set_file_text(int zip_code);
// The text for audio that could not be stored in the archive.
std::string media_store_failed_text(const std::string& error);

}  // namespace quarrow
