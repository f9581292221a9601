#include "sets/media_commit_queue.h"

#include <exception>
#include <system_error>

#include "media/audio_name.h"

namespace quarrow {
namespace {

Result<void> verify_and_commit(ArchiveFileWriter& written, const std::string& audio_name) {
  auto digest = written.digest();
  if (!digest) return fail(media_store_failed_text(digest.error()));
  std::string_view extension = std::string_view(audio_name).substr(audio_name.rfind('.') + 1);
  if (archived_audio_name(*digest, extension) != audio_name) return fail(damaged_media_text(audio_name));
  if (auto committed = written.commit(audio_name); !committed) return fail(media_store_failed_text(committed.error()));
  return ok();
}

}  // namespace

std::string damaged_media_text(const std::string& audio_name) {
  return "세트 파일 안의 " + audio_name + "이(가) 손상되었거나 바뀌었습니다.";
}

std::string media_store_failed_text(const std::string& error) { return "음성을 보관하지 못했습니다: " + error; }

MediaCommitQueue::MediaCommitQueue(unsigned max_running) : max_running_(max_running == 0 ? 1 : max_running) {}

MediaCommitQueue::~MediaCommitQueue() { (void)finish(); }

void MediaCommitQueue::submit(std::unique_ptr<ArchiveFileWriter> written, std::string audio_name) {
  while (running_.size() >= max_running_) settle_oldest();
  auto job = [written = std::shared_ptr<ArchiveFileWriter>(std::move(written)),
              name = std::move(audio_name)]() -> Result<void> {
    try {
      return verify_and_commit(*written, name);
    } catch (const std::exception& e) {  // out of memory for the digest state
      return fail(media_store_failed_text(e.what()));
    }
  };
  try {
    running_.push_back(std::async(std::launch::async, job));
  } catch (const std::system_error&) {
    // No thread to be had: do the work here.
    std::promise<Result<void>> done;
    done.set_value(job());
    running_.push_back(done.get_future());
  }
}

void MediaCommitQueue::settle_oldest() {
  Result<void> result = running_.front().get();
  running_.pop_front();
  if (!result && !first_failure_) first_failure_ = result.error();
}

Result<void> MediaCommitQueue::finish() {
  while (!running_.empty()) settle_oldest();
  if (first_failure_) return fail(*first_failure_);
  return ok();
}

}  // namespace quarrow
