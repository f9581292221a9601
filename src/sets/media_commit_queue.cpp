/*
 * Checks written audio files on helper threads and gives them their archive names at the end. A
 * submitted file waits in running_ until settle_oldest takes its result in submission order, then
 * moves to checked_ or leaves its error as the first failure. commit_all settles everything,
 * places the checked files and syncs their folder. The lists belong to the calling thread; the
 * jobs share the flush gate.
 */
#include "sets/media_commit_queue.h"

#include <exception>
#include <mutex>
#include <system_error>

#include <zip.h>

#include "media/audio_name.h"
#include "platform/fs.h"
#include "platform/zip_text.h"

namespace quarrow {
namespace {

Result<void> verify(ArchiveFileWriter& written, const std::string& audio_name, std::optional<std::uint32_t> crc32,
                    std::mutex& flush_gate) {
  written.start_writeback();
  auto sums = written.sums();
  if (!sums) return fail(media_store_failed_text(sums.error()));
  // Compared before the name, so a wrong checksum is reported as a damaged set file rather than as
  // one damaged audio entry.
  if (crc32 && sums->crc32 != *crc32) return fail(damaged_set_file_text(ZIP_ER_CRC));
  // "ab.mp3" gives "mp3"; without a dot, npos + 1 is 0 and the whole name serves as the extension.
  std::string_view extension = std::string_view(audio_name).substr(audio_name.rfind('.') + 1);
  if (archived_audio_name(sums->sha256, extension) != audio_name) return fail(damaged_media_text(audio_name));
  // Flushed here, while the reader goes on, so that the disk's flushes overlap
  // the reading; one at a time, since flushes are costly and one that waited
  // usually finds its file already made durable by the one before.
  std::lock_guard<std::mutex> one_at_a_time(flush_gate);
  if (auto flushed = written.flush(); !flushed) return fail(media_store_failed_text(flushed.error()));
  return ok();
}

}  // namespace

std::string damaged_media_text(const std::string& audio_name) {
  return "세트 파일 안의 " + audio_name + "이(가) 손상되었거나 바뀌었습니다.";
}

std::string damaged_set_file_text(int zip_code) { return "세트 파일이 손상되었습니다: " + zip_cause_text(zip_code); }

std::string media_store_failed_text(const std::string& error) { return "음성을 보관하지 못했습니다: " + error; }

// Zero becomes one, as submit would otherwise settle from an empty queue.
MediaCommitQueue::MediaCommitQueue(unsigned max_running) : max_running_(max_running == 0 ? 1 : max_running) {}

MediaCommitQueue::~MediaCommitQueue() {
  (void)settle();
  discard_checked();
}

void MediaCommitQueue::submit(std::unique_ptr<ArchiveFileWriter> written, std::string audio_name,
                              std::optional<std::uint32_t> crc32) {
  while (running_.size() >= max_running_) settle_oldest();
  // Shared by the job and the queue entry, so the writer lives until both have let go.
  Checked file{std::shared_ptr<ArchiveFileWriter>(std::move(written)), std::move(audio_name)};
  auto job = [written = file.written, name = file.audio_name, crc32, gate = &flush_gate_]() -> Result<void> {
    try {
      return verify(*written, name, crc32, *gate);
    } catch (const std::exception& e) {  // out of memory for the digest state
      return fail(media_store_failed_text(e.what()));
    }
  };
  try {
    // The job is passed as a copy and the file is moved after std::async returns, so both are
    // intact for the fallback when no thread starts.
    running_.push_back({std::async(std::launch::async, job), std::move(file)});
  } catch (const std::system_error&) {
    // No thread to be had: do the work here.
    std::promise<Result<void>> done;
    done.set_value(job());
    running_.push_back({done.get_future(), std::move(file)});
  }
}

void MediaCommitQueue::settle_oldest() {
  // Waits for the oldest check even when a later one has finished, which keeps first_failure_ in
  // submission order.
  Running oldest = std::move(running_.front());
  running_.pop_front();
  Result<void> result = oldest.check.get();
  if (result) checked_.push_back(std::move(oldest.file));
  else if (!first_failure_) first_failure_ = result.error();
}

Result<void> MediaCommitQueue::settle() {
  while (!running_.empty()) settle_oldest();
  if (first_failure_) return fail(*first_failure_);
  return ok();
}

Result<void> MediaCommitQueue::commit_all() {
  auto settled = settle();
  auto stored = store_checked();
  discard_checked();
  // A failed check is reported ahead of a storing error, though the files that passed were stored.
  return settled ? stored : settled;
}

Result<void> MediaCommitQueue::store_checked() {
  // Every checked file was flushed by its check.
  if (checked_.empty()) return ok();
  for (auto& file : checked_)
    if (auto placed = file.written->place(file.audio_name); !placed) return fail(media_store_failed_text(placed.error()));
  // One sync makes all the renames durable, which holds while every submitted writer uses the same
  // folder.
  if (auto synced = fsync_path(checked_.front().written->folder()); !synced)
    return fail(media_store_failed_text(synced.error()));
  return ok();
}

void MediaCommitQueue::discard_checked() {
  for (auto& file : checked_) file.written->discard();
  checked_.clear();
}

}  // namespace quarrow
