#include "web/web_state.h"

#include <curl/curl.h>

#include "platform/process.h"

namespace quarrow::web {

Result<std::unique_ptr<WebState>> WebState::create(Clock::duration spacing) {
  // Global set-up is reference-counted by libcurl; the AI client calls it too.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("http client");
  CURL* probe = curl_easy_init();
  if (!probe) return fail("http client");
  curl_easy_cleanup(probe);
  return std::unique_ptr<WebState>(new WebState(spacing));
}

Result<void> WebState::wait_host_turn(const std::string& host) {
  std::unique_lock lock(mutex_);
  auto now = Clock::now();
  auto [entry, inserted] = host_slots_.try_emplace(host, now);
  auto slot = std::max(now, entry->second);
  entry->second = slot + spacing_;
  // The condition variable's wait releases the lock, so other hosts reserve meanwhile.
  wake_.wait_until(lock, slot, [&] { return stopping(); });
  if (stopping()) return fail(std::string(k_stopping_text));
  return ok();
}

void WebState::stop() {
  std::lock_guard lock(mutex_);
  stopping_.store(true);
  for (pid_t group : children_) (void)kill_process_group(group);
  wake_.notify_all();
}

bool WebState::track_child(pid_t group) {
  std::lock_guard lock(mutex_);
  if (stopping()) return false;
  children_.insert(group);
  return true;
}

void WebState::untrack_child(pid_t group) {
  std::lock_guard lock(mutex_);
  children_.erase(group);
}

}  // namespace quarrow::web
