/*
 * Carries an update from the server's offer to the replaced program file. check() fetches the
 * manifest and stores a record for a newer version; download() streams that record's package to a
 * temporary file, verifies and flushes it; install() renames it over the target. The record id
 * ties these calls together, and install() needs a download that succeeded. The mutex guards the
 * record map and each record's download state but is not held during network transfers, so close()
 * can stop a running download through the record's atomic flag.
 */
#include "updater/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/fs.h"
#include "platform/url.h"
#include "updater/update_manifest.h"

namespace quarrow {

// State of one offer. It is held by shared_ptr because close() may erase it from the map while
// download() is still using it.
struct Updater::Record {
  UpdateManifest manifest;
  // Atomic because the transfer's progress callback reads it without taking the mutex.
  std::atomic<bool> closed{false};
  bool downloading = false;            // guarded by the updater's mutex
  std::optional<fs::path> downloaded;  // guarded by the updater's mutex
};

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* k_manifest_path = "/updates/toefl/free/latest.json";

std::string install_failed(std::string_view reason) {
  return std::string(k_update_install_failed_prefix) + std::string(reason);
}

// Owns one libcurl handle. The handle can be null when initialisation fails, so users test it
// first; cleanup accepts null.
struct CurlHandle {
  CURL* curl = curl_easy_init();
  ~CurlHandle() { curl_easy_cleanup(curl); }
};

// Options every updater request shares: http(s) only, no redirects, the
// connect limit, and no proxy for this machine's own addresses.
void common_options(CURL* curl, const std::string& url, const UpdaterLimits& limits) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // "*" matches every host, which turns off proxies configured in the environment for this
  // request.
  if (is_loopback_url(url)) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Keeps libcurl from using signals for timeouts, which would be a problem in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect reply is not followed and then fails the check for status 200, so the address that
  // was checked is the one that serves the data.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "quarrow-app-updater");
}

// True for the failures where the server was never reached or never answered.
bool is_no_response(CURLcode code, bool got_response) {
  // The first group fails before an HTTP reply can exist. The second can happen at either stage: a
  // timeout with status 0 means no response, while one after a 200 reply means a broken transfer.
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return true;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
      return !got_response;
    default:
      return false;
  }
}

long response_code(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// ---- the manifest -------------------------------------------------------------

struct ManifestBody {
  std::string text;
  std::size_t cap;
  // Tells a body stopped for its size apart from other transfer errors.
  bool over_cap = false;
};

std::size_t collect_manifest(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<ManifestBody*>(user);
  std::size_t n = size * count;
  // The sum is tested before appending, so text never grows past cap. With the default 65536 and
  // 65000 bytes held, a chunk of 1000 is refused.
  if (body->text.size() + n > body->cap) {
    body->over_cap = true;
    // Returning fewer bytes than were offered makes libcurl abort the transfer with a write error.
    return 0;
  }
  body->text.append(data, n);
  return n;
}

Result<UpdateManifest> fetch_manifest(const std::string& server, const UpdaterLimits& limits) {
  // Trailing slashes go first because k_manifest_path starts with one; a base ending in "/" would
  // otherwise give "//updates".
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string url = base + k_manifest_path;
  if (!is_allowed_update_url(url)) return fail(std::string(k_update_bad_manifest_text));
  CurlHandle handle;
  if (!handle.curl) return fail(std::string(k_update_no_response_text));
  ManifestBody body{{}, limits.max_manifest};
  common_options(handle.curl, url, limits);
  // Limits the whole request, connecting included. The package transfer has a stall limit instead,
  // as its duration depends on its size.
  curl_easy_setopt(handle.curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.check_total.count()));
  curl_easy_setopt(handle.curl, CURLOPT_WRITEFUNCTION, collect_manifest);
  curl_easy_setopt(handle.curl, CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(handle.curl);
  long status = response_code(handle.curl);
  if (code != CURLE_OK && !body.over_cap) {
    if (is_no_response(code, status != 0)) return fail(std::string(k_update_no_response_text));
    return fail(std::string(k_update_bad_manifest_text));
  }
  // An error page can arrive as a complete transfer, so the status is tested even when libcurl
  // reports success.
  if (body.over_cap || status != 200) return fail(std::string(k_update_bad_manifest_text));
  auto manifest = parse_update_manifest(body.text);
  if (!manifest) return fail(std::string(k_update_bad_manifest_text));
  return manifest;
}

// ---- the package --------------------------------------------------------------

// A temporary file that is removed unless kept.
class TempFile {
 public:
  TempFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }
  Result<void> close_kept() {
    // The descriptor is given up before the result is known, so the destructor cannot close it a
    // second time. After a failed close kept_ stays false and the file is removed.
    int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0) return fail(io_error_text(errno));
    kept_ = true;
    return ok();
  }

 private:
  fs::path path_;
  int fd_;
  bool kept_ = false;
};

// What the transfer callbacks share; set on the downloading thread only.
struct PackageStream {
  PackageStream(CURL* handle, int file, const UpdaterLimits& limit, const DownloadListener& listener,
                const std::atomic<bool>& record_closed)
      : curl(handle), fd(file), limits(limit), on_event(listener), closed(record_closed) {}

  CURL* curl;
  int fd;
  const UpdaterLimits& limits;
  const DownloadListener& on_event;
  const std::atomic<bool>& closed;
  bool started = false;
  std::uint64_t received = 0;
  // Bytes written since the last Progress event. Each event carries this amount and not a running
  // total, so a listener adds them up.
  std::uint64_t unreported = 0;
  Clock::time_point last_report;
  enum class Stop { None, Status, OverCap, WriteError, Closed } stop = Stop::None;
  int write_errno = 0;

  void report_progress(bool force) {
    if (unreported == 0) return;
    auto now = Clock::now();
    // Chunks that arrive within the interval are merged. At the default 50 ms, chunks 10 and 30 ms
    // after a report wait for a later chunk or for the forced report at the end.
    if (!force && now - last_report < limits.progress_interval) return;
    on_event({DownloadEvent::Kind::Progress, std::nullopt, unreported});
    unreported = 0;
    last_report = now;
  }

  // The first body bytes: the reply must be 200 and not announce more than the cap.
  bool start() {
    started = true;
    if (response_code(curl) != 200) {
      stop = Stop::Status;
      return false;
    }
    // libcurl gives -1 when the server announces no length; the Started event then carries no
    // content_length.
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<std::uint64_t>(length) > limits.max_package) {
      stop = Stop::OverCap;
      return false;
    }
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    on_event({DownloadEvent::Kind::Started, announced, 0});
    last_report = Clock::now();
    return true;
  }

  bool write(const char* data, std::size_t n) {
    if (!started && !start()) return false;
    // Checked for each chunk as well, because the length may be unannounced. A chunk that would
    // cross the limit is not written at all.
    if (received + n > limits.max_package) {
      stop = Stop::OverCap;
      return false;
    }
    // A write may take only part of the chunk, so the loop continues from done; an interrupted
    // call is repeated.
    for (std::size_t done = 0; done < n;) {
      ssize_t w = ::write(fd, data + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        write_errno = errno;
        stop = Stop::WriteError;
        return false;
      }
      done += static_cast<std::size_t>(w);
    }
    received += n;
    unreported += n;
    report_progress(false);
    return true;
  }
};

std::size_t write_package(char* data, std::size_t size, std::size_t count, void* user) {
  auto* stream = static_cast<PackageStream*>(user);
  std::size_t n = size * count;
  return stream->write(data, n) ? n : 0;
}

// libcurl calls this during the transfer even when no data arrives, so a closed record also stops
// a stalled download. A nonzero result aborts it.
int watch_closed(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* stream = static_cast<PackageStream*>(user);
  if (!stream->closed.load()) return 0;
  stream->stop = PackageStream::Stop::Closed;
  return 1;
}

Result<void> stream_package(const std::string& url, PackageStream& stream) {
  common_options(stream.curl, url, stream.limits);
  curl_easy_setopt(stream.curl, CURLOPT_LOW_SPEED_LIMIT, stream.limits.stall_bytes_per_second);
  curl_easy_setopt(stream.curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stream.limits.stall_time.count()));
  curl_easy_setopt(stream.curl, CURLOPT_WRITEFUNCTION, write_package);
  curl_easy_setopt(stream.curl, CURLOPT_WRITEDATA, &stream);
  // libcurl skips the progress callback unless this option is 0, and closing a record would then
  // not stop the transfer.
  curl_easy_setopt(stream.curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(stream.curl, CURLOPT_XFERINFOFUNCTION, watch_closed);
  curl_easy_setopt(stream.curl, CURLOPT_XFERINFODATA, &stream);
  CURLcode code = curl_easy_perform(stream.curl);
  // Tested first because libcurl would report only its generic write error, and the system's
  // reason, such as a full disk, would be lost.
  if (stream.stop == PackageStream::Stop::WriteError) return fail(install_failed(io_error_text(stream.write_errno)));
  // An empty body never reached the write callback; it still has to be a 200 reply.
  if (code == CURLE_OK && !stream.started) stream.start();
  // stop is tested besides code because start() can refuse an empty reply although libcurl
  // reported success.
  if (code != CURLE_OK || stream.stop != PackageStream::Stop::None) {
    if (code != CURLE_OK && is_no_response(code, response_code(stream.curl) != 0))
      return fail(std::string(k_update_no_response_text));
    return fail(std::string(k_update_incomplete_text));
  }
  // The remaining bytes go out before Finished, so the Progress amounts add up to received.
  // Finished marks the end of the transfer only; the signature is checked afterwards and
  // download() can still fail.
  stream.report_progress(true);
  stream.on_event({DownloadEvent::Kind::Finished, std::nullopt, 0});
  return ok();
}

// Checks the signature of prefix + the file's bytes without copying the file:
// the prefix sits in an anonymous page right before a private mapping of the file.
Result<bool> file_signature_matches(int fd, std::uint64_t size, const UpdateManifest& manifest,
                                    const UpdatePublicKey& key) {
  std::string prefix = update_signed_prefix(manifest.version);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // The prefix has one page in front of the file. A version that does not fit there counts as a
  // failed signature.
  if (prefix.size() > page) return false;
  const std::size_t total = page + static_cast<std::size_t>(size);
  // Reserves the whole range first, so that the file can be mapped right behind the prefix page
  // without touching other mappings.
  void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return fail(install_failed(io_error_text(errno)));
  auto* bytes = static_cast<std::uint8_t*>(base);
  // A mapping of length zero is an error, so for an empty file the message is the prefix alone.
  if (size > 0) {
    // MAP_FIXED needs a page-aligned address, which is why the prefix gets a full page and is
    // placed at its end.
    void* file = ::mmap(bytes + page, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
    if (file == MAP_FAILED) {
      int error = errno;
      ::munmap(base, total);
      return fail(install_failed(io_error_text(error)));
    }
    ::madvise(file, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
  }
  std::memcpy(bytes + page - prefix.size(), prefix.data(), prefix.size());
  // With 4096-byte pages and version "1.2.3" the prefix is 18 bytes: the message starts at offset
  // 4078 and runs into the file at 4096 without a gap.
  std::span<const std::uint8_t> message(bytes + page - prefix.size(), prefix.size() + static_cast<std::size_t>(size));
  bool matches = verify_update_signature(key, message, manifest.signature);
  ::munmap(base, total);
  return matches;
}

Result<void> finish_file(TempFile& file) {
  // The file was created as 0600 and becomes executable only here, after its signature matched.
  // The flush comes before install() renames it, so that the program's name does not come to point
  // at unwritten data after a crash.
  if (::fchmod(file.fd(), 0755) != 0 || ::fsync(file.fd()) != 0) return fail(install_failed(io_error_text(errno)));
  auto closed = file.close_kept();
  if (!closed) return fail(install_failed(closed.error()));
  return ok();
}

void remove_file(const std::optional<fs::path>& path) {
  if (path) ::unlink(path->c_str());
}

}  // namespace

Updater::Updater(UpdaterSettings settings, UpdaterLimits limits)
    : settings_(std::move(settings)), limits_(limits) {}

Updater::~Updater() { close_all(); }

std::shared_ptr<Updater::Record> Updater::find(std::int64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(rid);
  return it == records_.end() ? nullptr : it->second;
}

Result<std::optional<UpdateOffer>> Updater::check() {
  if (settings_.server.empty()) return std::optional<UpdateOffer>();
  auto manifest = fetch_manifest(settings_.server, limits_);
  if (!manifest) return fail(manifest.error());
  auto offered = parse_release_version(manifest->version);
  auto current = parse_release_version(settings_.current_version);
  // Parts compare as numbers, so 1.10.0 is newer than 1.9.0. An equal or older version gives no
  // offer, and neither does a current version that cannot be parsed.
  if (!offered || !current || *offered <= *current) return std::optional<UpdateOffer>();
  auto record = std::make_shared<Record>();
  record->manifest = std::move(*manifest);
  // Taken only after the fetch, so a slow server does not block other calls.
  std::lock_guard lock(mutex_);
  std::int64_t rid = next_rid_++;
  UpdateOffer offer{rid, record->manifest.version, settings_.current_version};
  records_.emplace(rid, std::move(record));
  return std::optional<UpdateOffer>(std::move(offer));
}

Result<void> Updater::download(std::int64_t rid, const DownloadListener& on_event) {
  auto record = find(rid);
  if (!record) return fail(install_failed("no update record " + std::to_string(rid)));
  if (!settings_.target) return fail(install_failed("no program file to replace"));
  {
    // Test and set happen under one lock, so two threads cannot both start this record's download.
    // A file from an earlier download is dropped before the new one begins.
    std::lock_guard lock(mutex_);
    if (record->downloading) return fail(install_failed("the update is already being downloaded"));
    record->downloading = true;
    remove_file(std::exchange(record->downloaded, std::nullopt));
  }
  // Clears the flag on every return path below. The lock taken near the end is declared later and
  // so released earlier, which lets this destructor take the mutex again without deadlock.
  struct Done {
    Updater& updater;
    Record& record;
    ~Done() {
      std::lock_guard lock(updater.mutex_);
      record.downloading = false;
    }
  } done{*this, *record};

  // Parsed before anything is fetched, so an unusable key fails without a transfer.
  auto key = parse_update_public_key(settings_.public_key);
  if (!key) return fail(std::string(k_update_bad_signature_text));
  fs::path path = unique_temp_sibling(*settings_.target, "update");
  // O_EXCL refuses a name that already exists. Read access is needed because the signature check
  // maps the same descriptor.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(install_failed(io_error_text(errno)));
  TempFile file(path, fd);

  CurlHandle handle;
  if (!handle.curl) return fail(std::string(k_update_no_response_text));
  PackageStream stream{handle.curl, fd, limits_, on_event, record->closed};
  if (auto streamed = stream_package(record->manifest.url, stream); !streamed) return streamed;
  auto matches = file_signature_matches(fd, stream.received, record->manifest, *key);
  if (!matches) return fail(matches.error());
  if (!*matches) return fail(std::string(k_update_bad_signature_text));
  if (auto finished = finish_file(file); !finished) return finished;

  std::lock_guard lock(mutex_);
  // close() may have come after the last progress callback. It found no downloaded path to remove,
  // and TempFile no longer removes the file, so that is done here.
  if (record->closed.load()) {
    ::unlink(path.c_str());
    return fail(std::string(k_update_incomplete_text));
  }
  record->downloaded = path;
  return ok();
}

Result<void> Updater::install(std::int64_t rid) {
  auto record = find(rid);
  if (!record) return fail(install_failed("no update record " + std::to_string(rid)));
  std::optional<fs::path> downloaded;
  {
    std::lock_guard lock(mutex_);
    if (record->downloading) return fail(install_failed("the update is still being downloaded"));
    // Takes the path out of the record, so a concurrent close() cannot delete the file before the
    // rename. A failed install therefore needs a new download.
    downloaded = std::exchange(record->downloaded, std::nullopt);
  }
  if (!downloaded || !settings_.target) return fail(install_failed("nothing has been downloaded"));
  // The rename swaps the file in one step, so the target name refers to either the old program or
  // the new one. A process already running keeps the old file.
  if (::rename(downloaded->c_str(), settings_.target->c_str()) != 0) {
    int error = errno;
    ::unlink(downloaded->c_str());
    return fail(install_failed(io_error_text(error)));
  }
  // The new program is in place; a folder that cannot be flushed does not undo that.
  (void)fsync_path(settings_.target->parent_path());
  return ok();
}

Result<void> Updater::close(std::int64_t rid) {
  std::shared_ptr<Record> record;
  {
    std::lock_guard lock(mutex_);
    auto it = records_.find(rid);
    if (it == records_.end()) return fail("no update record " + std::to_string(rid));
    record = std::move(it->second);
    records_.erase(it);
    // Set under the mutex, so download() either sees it in its final check or has already stored
    // the path that is removed next.
    record->closed = true;
    remove_file(std::exchange(record->downloaded, std::nullopt));
  }
  return ok();
}

void Updater::close_all() {
  std::lock_guard lock(mutex_);
  for (auto& [rid, record] : records_) {
    record->closed = true;
    remove_file(std::exchange(record->downloaded, std::nullopt));
  }
  records_.clear();
}

UpdaterSettings built_updater_settings(std::optional<fs::path> program) {
  return UpdaterSettings{QUARROW_BUILT_UPDATE_SERVER, QUARROW_BUILT_UPDATE_PUBKEY, std::move(program),
                         QUARROW_APP_VERSION};
}

// An unset variable and an empty one are treated alike. Without a target check() still works, but
// download() refuses.
UpdaterSettings environment_updater_settings() {
  auto variable = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  UpdaterSettings settings{variable("QUARROW_UPDATE_SERVER"), variable("QUARROW_UPDATE_PUBKEY"), std::nullopt,
                           QUARROW_APP_VERSION};
  if (std::string target = variable("QUARROW_UPDATE_TARGET"); !target.empty()) settings.target = target;
  return settings;
}

}  // namespace quarrow
