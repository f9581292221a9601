#pragma once
// The self-updater: asks the update server for its manifest, streams a newer
// program file into a temporary sibling of the installed one, checks its
// signature there and, on install, renames it over the program in one step.
// Every failure leaves the program file as it was and no temporary file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/result.h"

namespace quarrow {

inline constexpr std::string_view k_update_no_response_text = "업데이트 서버가 응답하지 않습니다.";
inline constexpr std::string_view k_update_bad_manifest_text = "업데이트 정보가 올바르지 않습니다.";
inline constexpr std::string_view k_update_incomplete_text =
    "업데이트 파일을 끝까지 받지 못했습니다. 다시 시도해 주십시오.";
inline constexpr std::string_view k_update_bad_signature_text = "업데이트 파일의 서명이 맞지 않아 설치하지 않았습니다.";
// Followed by the reason.
inline constexpr std::string_view k_update_install_failed_prefix = "업데이트를 설치하지 못했습니다: ";

struct UpdaterSettings {
  std::string server;      // base address; empty: there are no updates
  std::string public_key;  // the signing key setting (update_manifest.h)
  std::optional<std::filesystem::path> target;  // the program file to replace
  std::string current_version;
};

struct UpdaterLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds check_total{20'000};
  // A package transfer slower than this many bytes a second for `stall_time` is given up.
  long stall_bytes_per_second = 1024;
  std::chrono::seconds stall_time{20};
  std::size_t max_manifest = 64u << 10;
  std::uint64_t max_package = 512ull << 20;
  std::chrono::milliseconds progress_interval{50};
};

struct UpdateOffer {
  std::int64_t rid;
  std::string version;
  std::string current_version;
};

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind;
  std::optional<std::uint64_t> content_length;  // Started: null when not announced
  std::uint64_t chunk_length = 0;               // Progress
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

class Updater {
 public:
  explicit Updater(UpdaterSettings settings, UpdaterLimits limits = {});
  ~Updater();  // drops every record and its downloaded file
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // An offer with a new record when the server names a newer version; nothing otherwise.
  Result<std::optional<UpdateOffer>> check();
  // Streams, verifies and flushes the package of record `rid`; events arrive on this thread.
  Result<void> download(std::int64_t rid, const DownloadListener& on_event);
  // Renames the downloaded package over the program file and flushes the folder.
  Result<void> install(std::int64_t rid);
  // Drops the record and its downloaded file; a running download of it stops.
  Result<void> close(std::int64_t rid);
  // close() for every record (the process is ending).
  void close_all();

  const UpdaterSettings& settings() const { return settings_; }

 private:
  struct Record;
  std::shared_ptr<Record> find(std::int64_t rid);
  UpdaterSettings settings_;
  UpdaterLimits limits_;
  std::mutex mutex_;
  std::int64_t next_rid_ = 1;
  std::map<std::int64_t, std::shared_ptr<Record>> records_;
};

// The settings the window program was built with, replacing `program`.
UpdaterSettings built_updater_settings(std::optional<std::filesystem::path> program);
// The headless host's settings: QUARROW_UPDATE_SERVER, QUARROW_UPDATE_PUBKEY and
// QUARROW_UPDATE_TARGET from the environment.
UpdaterSettings environment_updater_settings();

}  // namespace quarrow
